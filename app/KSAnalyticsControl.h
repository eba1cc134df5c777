#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The app's glue to its two usage-analytics services (one used in China, a web-analytics
// service elsewhere) and to the app-update check: starts them at launch, offers a newer app,
// and sends the app's seven events to the service the region selects. The switch starts false in
// every process; the server client's region evaluation sets it. Main thread only.
class KSAnalyticsControl {
public:
    // The app's registrations with the services.
    static constexpr const char* kAppKey = "5a1b2c3d4e5f60718293a4b5";
    static constexpr const char* kChannel = "WEB";
    static constexpr const char* kTrackingId = "WA-20170615-01";

    static void checkUpdate();
    static void recvUpdateCheckResult(const nlohmann::json& answer);
    static void setAnalyticsInChina(bool inChina);
    static bool analyticsInChina();
    static void initAnalytics();
    static void initWebAnalytics();
    static void webAnalyticsViewWillAppear(const std::string& screenName);
    static void eventSendWithWebAnalytics(const std::string& eventName, const nlohmann::json& attributes);

    static void eventGetVersionVersion(const std::string& version);
    static void eventFirmeVareDownloadWithVersion(const std::string& version);
    static void eventFirmeVareUploadWithVersion(const std::string& version);
    static void eventCameraConnectWithSuccess(bool success, std::int64_t errorCode);
    static void eventOpenSplashOnClick(bool clickAd);
    static void eventCameraFullScreenClick();
    static void eventFwUploadNoticeWithConfirm(bool confirm, bool success);
    static void eventConnectReport(const nlohmann::json&) {}

    // Lets the server client (a lower layer) set the switch at every region evaluation and
    // lookup. The application calls it once at start-up.
    static void installServerClientHook();

private:
    static void send(const std::string& eventName, const nlohmann::json& attributes);
};
