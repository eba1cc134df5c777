/*
 * Decides whether commands may go to the camera from two independent facts: the Wi-Fi matcher's
 * answer and the connect flag of the shared HTTP command client. The class holds no state of its
 * own; the flag lives in that client and the last matched network name in the user defaults. After
 * cutOff clears the flag, canTalkToCamera stays false even on the camera's network until the flag
 * is set again, as allowCommands does.
 */
#include "app/live/KSLiveWiFiLink.h"

#include "app/KSLocalNotificationUtil.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/TextValue.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/ui/Application.h"

bool KSLiveWiFiLink::onCameraWiFi() { return KSCarCameraWiFiUtil::checkWetherCarCameraWifi(); }

bool KSLiveWiFiLink::canTalkToCamera() { return onCameraWiFi() && KSHTTPCommandSever::shareHttpSever().isConnect(); }

void KSLiveWiFiLink::allowCommands() { KSHTTPCommandSever::shareHttpSever().setIsConnect(true); }

void KSLiveWiFiLink::registerForReminders() {
    if (platform::TextValue::floatValue(platform::Device::systemVersion()) < 8.0f) return;
    auto& center = platform::LocalNotificationCenter::shared();
    if (center.registeredTypes() == 0)
        center.registerSettings(platform::LocalNotificationCenter::Badge | platform::LocalNotificationCenter::Sound |
                                platform::LocalNotificationCenter::Alert);
}

void KSLiveWiFiLink::openWiFiSettingsWithReminder() {
    auto& app = platform::Application::shared();
    if (app.canOpenURL("prefs:root=WIFI"))
        app.openURL("prefs:root=WIFI");
    else
        app.openURL(platform::Application::OpenSettingsURLString);
    // Scheduled whichever settings page was opened; cancelReminder is the counterpart.
    KSLocalNotificationUtil::registerLocalNotification(2, reminderText());
}

std::string KSLiveWiFiLink::reminderText() {
    // The stored value is JSON and may be absent or of another type. The type test comes first
    // because get<std::string>() throws on anything but a string.
    const nlohmann::json ssid = KSUserDefaultsUtils::valueWithKey(KSCarCameraWiFiUtil::kLastMatchedSSIDKey);
    if (!ssid.is_string() || ssid.get<std::string>().empty())
        return platform::L("camera_local_notification_connect_remind");
    std::string text = platform::L("camera_local_notification_ssid_remind");
    // Only the first "%@" is replaced, and a translation without one is returned unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, ssid.get<std::string>());
    return text;
}

void KSLiveWiFiLink::cancelReminder() { KSLocalNotificationUtil::cancelLocalNotification(); }

void KSLiveWiFiLink::unlockCamera(std::function<void()> done) {
    // Both outcomes run the same `done`, so a refused or failed unlock does not leave the caller
    // waiting. `done` must not be empty, since calling an empty std::function throws.
    KSCarCameraCommand::commandCameraUnlockSuccess([done](const nlohmann::json&) { done(); },
                                                   [done](const platform::Error&) { done(); });
}

void KSLiveWiFiLink::cutOff() {
    KSSocketServer::sharedSocketServer().cutOffSocket();
    KSHTTPCommandSever::shareHttpSever().setIsConnect(false);
}
