/*
 * Turns app events into small JSON objects and passes them through send(), which reads one
 * process-wide switch at each call to choose the service. Both services are started at launch, so
 * the switch can flip during a run without further set-up. Screen views bypass the switch and go
 * to web analytics. The update check is separate: its answer goes to recvUpdateCheckResult, which
 * may show an alert.
 */
#include "app/KSAnalyticsControl.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "foundation/NSDictionaryYYAdditions.h"
#include "foundation/ui/DDAlertView.h"
#include "link/KSRequestManager.h"
#include "link/KSRequestManagerHooks.h"
#include "platform/Bundle.h"
#include "platform/JsonValue.h"
#include "platform/services/ChinaAnalytics.h"
#include "platform/services/UpdateCheck.h"
#include "platform/services/WebAnalytics.h"
#include "platform/ui/Application.h"

namespace {
// The flag lives inside a function so that it is initialised on first use, whatever the order in
// which other static objects are built.
std::atomic<bool>& analyticsSwitch() {
    static std::atomic<bool> inChina{false};
    return inChina;
}
constexpr int kReportPolicy = 0;
constexpr double kDispatchInterval = 20;
}  // namespace

// Until this runs, the server client has no route to the switch through the hook, and events keep
// going to web analytics unless setAnalyticsInChina is called directly.
void KSAnalyticsControl::installServerClientHook() { KSRequestManagerHooks::shared().analyticsSwitch = &KSAnalyticsControl::setAnalyticsInChina; }

void KSAnalyticsControl::setAnalyticsInChina(bool inChina) { analyticsSwitch() = inChina; }

bool KSAnalyticsControl::analyticsInChina() { return analyticsSwitch(); }

void KSAnalyticsControl::initAnalytics() {
    platform::ChinaAnalytics::startWithAppKey(kAppKey, kReportPolicy, kChannel);
    initWebAnalytics();
}

void KSAnalyticsControl::initWebAnalytics() {
    auto& service = platform::WebAnalytics::shared();
    service.setTrackUncaughtExceptions(true);
    service.setDispatchInterval(kDispatchInterval);
    service.setLogLevel(0);
    service.trackerWithTrackingId(kTrackingId);
}

void KSAnalyticsControl::webAnalyticsViewWillAppear(const std::string& screenName) {
    auto tracker = platform::WebAnalytics::shared().defaultTracker();
    // Without a default tracker the screen view is dropped silently; nothing is queued for later.
    if (!tracker) return;
    tracker->set("screenName", screenName);
    tracker->send(platform::WebAnalyticsTracker::screenViewHit());
}

void KSAnalyticsControl::eventSendWithWebAnalytics(const std::string& eventName, const nlohmann::json& attributes) {
    auto tracker = platform::WebAnalytics::shared().defaultTracker();
    if (!tracker) return;
    // One fixed hit precedes the attribute hits. For "FW_VER" with version "1.2" two hits go out:
    // this one, then one with "FW_VER", the text "1.2", the key "version" and the raw value.
    // Attributes that are not an object yield the fixed hit alone.
    tracker->send(platform::WebAnalyticsTracker::eventHit("ui_action", "button_press", "play", nullptr));
    if (!attributes.is_object()) return;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        tracker->send(platform::WebAnalyticsTracker::eventHit(
            eventName, NSDictionaryYYAdditions::stringForKey(attributes, it.key()), it.key(), it.value()));
    }
}

void KSAnalyticsControl::send(const std::string& eventName, const nlohmann::json& attributes) {
    if (analyticsSwitch()) {
        platform::ChinaAnalytics::event(eventName, attributes);
    } else {
        eventSendWithWebAnalytics(eventName, attributes);
    }
}

// The doubled braces build an object with one pair. Single braces would build an array of two
// texts, and eventSendWithWebAnalytics would then skip the attributes.
void KSAnalyticsControl::eventGetVersionVersion(const std::string& version) { send("FW_VER", {{"version", version}}); }

void KSAnalyticsControl::eventFirmeVareDownloadWithVersion(const std::string& version) {
    send("FW_DN", {{"version", version}});
}

void KSAnalyticsControl::eventFirmeVareUploadWithVersion(const std::string& version) {
    send("FW_UP", {{"version", version}});
}

void KSAnalyticsControl::eventCameraConnectWithSuccess(bool success, std::int64_t errorCode) {
    // The longest 64-bit value has 20 characters with its sign, so 32 bytes hold it and the
    // terminator.
    char code[32];
    std::snprintf(code, sizeof code, "%" PRId64, errorCode);
    send("CameraConnect", {{"result", success ? "success" : "fail"}, {"errorcode", code}});
}

// "success" here means that the advertisement was tapped, and "fail" that the count-down ended;
// neither reports an error.
void KSAnalyticsControl::eventOpenSplashOnClick(bool clickAd) { send("OpenSplash", {{"clickAd", clickAd ? "success" : "fail"}}); }

void KSAnalyticsControl::eventCameraFullScreenClick() { send("CameraFullScreen", {{"result", "success"}}); }

void KSAnalyticsControl::eventFwUploadNoticeWithConfirm(bool confirm, bool success) {
    // A cancelled notice carries no "result", so the success argument is ignored in that case.
    if (confirm) {
        send("FwUploadNotice", {{"oper", "confirm"}, {"result", success ? "success" : "fail"}});
    } else {
        send("FwUploadNotice", {{"oper", "cancel"}});
    }
}

void KSAnalyticsControl::checkUpdate() {
    platform::UpdateCheck::check(kAppKey, kChannel, [](const nlohmann::json& answer) { recvUpdateCheckResult(answer); });
}

namespace {
// Offers the newer app; its button hands the address to the system (nothing for an empty one).
void presentUpdateAlert(const std::string& releaseNotes, const std::string& path) {
    // The button may be pressed long after the answer is gone, so the handler holds its own copy
    // of the path.
    auto alert = DDAlertView::alertViewWithTitle(
        platform::Localization::string("update_find_new_app"), releaseNotes, nullptr,
        platform::Localization::string("app_cancel"),
        [path](int) {
            if (!path.empty()) platform::Application::shared().openURL(path);
        },
        {platform::Localization::string("update_go_update")});
    alert->show();
}
}  // namespace

void KSAnalyticsControl::recvUpdateCheckResult(const nlohmann::json& answer) {
    if (!answer.is_object()) return;
    // The alert appears only when the answer marks an update; its notes and address are not read
    // otherwise.
    if (!platform::JsonValue::boolValue(platform::JsonValue::member(answer, "update"))) return;
    presentUpdateAlert(NSDictionaryYYAdditions::stringForKey(answer, "update_log"),
                       NSDictionaryYYAdditions::stringForKey(answer, "path"));
}
