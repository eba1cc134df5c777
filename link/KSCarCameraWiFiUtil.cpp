/*
 * Decides from the phone's current network whether it belongs to the camera; the name and address
 * readers each query the interfaces afresh through getWifiInfo().
 */
#include "link/KSCarCameraWiFiUtil.h"

#include "platform/JsonValue.h"
#include "platform/net/NetworkInterfaces.h"

namespace {
std::optional<std::string> stringEntry(const nlohmann::json& info, const char* key) {
    return platform::JsonValue::strictText(platform::JsonValue::member(info, key));
}
}  // namespace

nlohmann::json KSCarCameraWiFiUtil::getWifiInfo() {
    nlohmann::json info;
    for (const auto& interface : platform::NetworkInterfaces::supportedWiFiInterfaces()) {
        info = platform::NetworkInterfaces::currentNetworkInfo(interface);
        if (info.is_object() && !info.empty()) break;
    }
    return info;
}

std::optional<std::string> KSCarCameraWiFiUtil::getCurrentWifiSSID() { return stringEntry(getWifiInfo(), "SSID"); }

std::optional<std::string> KSCarCameraWiFiUtil::getCurrentWifiMacAddress() {
    return stringEntry(getWifiInfo(), "BSSID");
}

// The address is asked for only when the name does not match. rfind() from position 0 tests the
// beginning alone: "ZU_CarCam_7" matches, "My_ZU_CarCam" does not.
bool KSCarCameraWiFiUtil::checkWetherCarCameraWifi() {
    auto ssid = getCurrentWifiSSID();
    if (ssid && ssid->rfind(kCameraSSIDPrefix, 0) == 0) return true;
    auto bssid = getCurrentWifiMacAddress();
    return bssid && bssid->rfind(kCameraBSSIDPrefix, 0) == 0;
}
