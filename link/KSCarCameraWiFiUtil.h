#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Whether the phone is on the camera's own Wi-Fi, by the network's name or its access
// point's hardware address. Asked before every camera command; nothing is cached.
class KSCarCameraWiFiUtil {
public:
    static constexpr const char* kCameraSSIDPrefix = "ZU_CarCam";
    // The user default with the camera Wi-Fi name the live view last matched.
    static constexpr const char* kLastMatchedSSIDKey = "wifi_ssid_last_matched";
    // The first ten characters of the maker's access-point addresses (lower case).
    static constexpr const char* kCameraBSSIDPrefix = "a4:2b:b0:c";

    // The first interface's network information that holds anything ({"SSID", "BSSID"}),
    // else the last interface's answer; null without interfaces.
    static nlohmann::json getWifiInfo();
    static std::optional<std::string> getCurrentWifiSSID();
    static std::optional<std::string> getCurrentWifiMacAddress();
    static bool checkWetherCarCameraWifi();
};
