#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// One address of a network interface.
struct InterfaceAddress {
    std::string name;     // the phone's name for it: the Wi-Fi interface is "en0"
    int family = 4;       // 4 or 6; 0 for an entry without an address
    std::string address;  // dotted decimal or IPv6 text; empty without an address
    bool up = true;
};

// The phone's interfaces and its Wi-Fi facts, read from Linux where it can be
// (getifaddrs, /sys/class/net/*/wireless, the wireless ioctls), and overridable for tests and
// the demo. The first wireless interface is named "en0" as on the phone; others keep their
// system names.
class NetworkInterfaces {
public:
    static constexpr const char* kWiFiInterface = "en0";

    // Every interface address, in the system's order (entries without an address included).
    // Nothing when the list cannot be read.
    static std::optional<std::vector<InterfaceAddress>> addresses();
    static void setAddressesOverride(std::optional<std::vector<InterfaceAddress>> list);

    // The interfaces that can report a Wi-Fi network.
    static std::vector<std::string> supportedWiFiInterfaces();
    // {"SSID": name, "BSSID": "aa:bb:cc:dd:ee:ff"} for the interface's current network; null
    // when it has none (or an empty object, as a platform may answer).
    static nlohmann::json currentNetworkInfo(const std::string& interface);

    // Tests and the demo: a made-up Wi-Fi. `info` per interface, in the order of `interfaces`.
    struct WiFiOverride {
        std::vector<std::string> interfaces;
        std::vector<nlohmann::json> info;  // one per interface (null: no network)
    };
    static void setWiFiOverride(std::optional<WiFiOverride> wifi);
    // Shorthand: one interface "en0" joined to ssid/bssid (an empty value leaves the key out);
    // nothing means Wi-Fi off. DASHCAM_WIFI_SSID / DASHCAM_WIFI_BSSID set the same at start.
    static void setCurrentWiFi(std::optional<std::pair<std::string, std::string>> ssidAndBssid);
};

}  // namespace platform
