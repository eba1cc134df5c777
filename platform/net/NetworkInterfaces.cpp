/*
 * Lists the machine's network addresses and describes its current Wi-Fi network, using phone-style
 * names for wireless interfaces. Each query first looks for an override in the shared,
 * mutex-guarded state and asks the system only when there is none. The Wi-Fi override can also
 * come from environment variables, read once on the first Wi-Fi query unless an override was set
 * before it. Wireless interfaces are numbered by their place in a sorted list, and two inverse
 * helpers translate between those names and the system's.
 */
#include "platform/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>  // before linux/wireless.h, which then skips its own copy
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

struct State {
    std::mutex mutex;
    std::optional<std::vector<InterfaceAddress>> addresses;
    std::optional<NetworkInterfaces::WiFiOverride> wifi;
    // True once the environment was consulted or an explicit Wi-Fi setting replaced it; from then
    // on the variables are ignored.
    bool envRead = false;
};
State& state() {
    static State s;
    return s;
}

// Empty parts are left out of the object instead of being stored as empty text, so a network with
// only an SSID has no BSSID key.
NetworkInterfaces::WiFiOverride makeWiFi(const std::string& ssid, const std::string& bssid) {
    nlohmann::json info = nlohmann::json::object();
    if (!ssid.empty()) info["SSID"] = ssid;
    if (!bssid.empty()) info["BSSID"] = bssid;
    return {{NetworkInterfaces::kWiFiInterface}, {info}};
}

// The caller must hold the state's mutex. One non-empty variable of the two is enough to create
// the override.
void readEnvLocked(State& s) {
    if (s.envRead) return;
    s.envRead = true;
    const char* ssid = std::getenv("DASHCAM_WIFI_SSID");
    const char* bssid = std::getenv("DASHCAM_WIFI_BSSID");
    if ((ssid && *ssid) || (bssid && *bssid)) s.wifi = makeWiFi(ssid ? ssid : "", bssid ? bssid : "");
}

// System names of wireless interfaces, sorted.
std::vector<std::string> wirelessSystemNames() {
    std::vector<std::string> out;
    // The error code versions do not throw on a file system error, so a missing directory simply
    // yields an empty list.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        std::error_code e2;
        if (std::filesystem::exists(entry.path() / "wireless", e2)) out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// With wireless names wlan0 and wlan1, wlan1 becomes en1, while a wired eth0 keeps its name.
std::string phoneName(const std::string& systemName, const std::vector<std::string>& wireless) {
    for (std::size_t i = 0; i < wireless.size(); ++i)
        if (wireless[i] == systemName) return "en" + std::to_string(i);
    return systemName;
}

// Undoes phoneName. With two wireless interfaces "en1" gives the second, but "en7" is out of range
// and "enp3s0" has no number right after "en", so both are returned unchanged.
std::string systemName(const std::string& phone, const std::vector<std::string>& wireless) {
    if (phone.size() > 2 && phone.rfind("en", 0) == 0) {
        char* end = nullptr;
        long i = std::strtol(phone.c_str() + 2, &end, 10);
        if (end && *end == 0 && i >= 0 && std::size_t(i) < wireless.size()) return wireless[std::size_t(i)];
    }
    return phone;
}

}  // namespace

// Gives one entry per address, so an interface with both IPv4 and IPv6 appears more than once.
// Interfaces that are down are included with up false, and a failed system query returns nothing
// rather than an empty list.
std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::addresses() {
    {
        std::lock_guard lock(state().mutex);
        if (state().addresses) return state().addresses;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    auto wireless = wirelessSystemNames();
    std::vector<InterfaceAddress> out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        InterfaceAddress ia;
        ia.name = phoneName(a->ifa_name ? a->ifa_name : "", wireless);
        ia.up = (a->ifa_flags & IFF_UP) != 0;
        ia.family = 0;
        // The system may list an interface with no address. Such entries, and those of other
        // address families, keep family 0.
        if (a->ifa_addr) {
            char text[INET6_ADDRSTRLEN] = {};
            if (a->ifa_addr->sa_family == AF_INET) {
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
                ia.family = 4;
                ia.address = text;
            } else if (a->ifa_addr->sa_family == AF_INET6) {
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
                ia.family = 6;
                ia.address = text;
            }
        }
        out.push_back(std::move(ia));
    }
    freeifaddrs(list);
    return out;
}

void NetworkInterfaces::setAddressesOverride(std::optional<std::vector<InterfaceAddress>> list) {
    std::lock_guard lock(state().mutex);
    state().addresses = std::move(list);
}

std::vector<std::string> NetworkInterfaces::supportedWiFiInterfaces() {
    {
        std::lock_guard lock(state().mutex);
        readEnvLocked(state());
        if (state().wifi) return state().wifi->interfaces;
    }
    auto wireless = wirelessSystemNames();
    std::vector<std::string> out;
    for (const auto& w : wireless) out.push_back(phoneName(w, wireless));
    return out;
}

// Returns JSON null when the interface is unknown, has no network, or cannot be queried. While an
// override is in force it answers alone, and the system is not asked about names it lacks.
nlohmann::json NetworkInterfaces::currentNetworkInfo(const std::string& interface) {
    {
        std::lock_guard lock(state().mutex);
        readEnvLocked(state());
        if (state().wifi) {
            const auto& w = *state().wifi;
            for (std::size_t i = 0; i < w.interfaces.size(); ++i)
                if (w.interfaces[i] == interface) return i < w.info.size() ? w.info[i] : nlohmann::json();
            return nullptr;
        }
    }
    std::string sys = systemName(interface, wirelessSystemNames());
    // IFNAMSIZ counts the closing zero byte. A longer name would be cut short by the copy below
    // and could then match a different interface.
    if (sys.size() >= IFNAMSIZ) return nullptr;
    // The socket serves only as a handle for the ioctl calls; nothing is sent through it.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    nlohmann::json info = nlohmann::json::object();
    iwreq req{};
    std::strncpy(req.ifr_name, sys.c_str(), IFNAMSIZ - 1);
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    req.u.essid.pointer = essid;
    req.u.essid.length = IW_ESSID_MAX_SIZE;
    if (ioctl(fd, SIOCGIWESSID, &req) == 0 && req.u.essid.length > 0)
        info["SSID"] = std::string(essid, std::min<std::size_t>(req.u.essid.length, IW_ESSID_MAX_SIZE));
    iwreq ap{};
    std::strncpy(ap.ifr_name, sys.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIWAP, &ap) == 0) {
        const auto* m = reinterpret_cast<const unsigned char*>(ap.u.ap_addr.sa_data);
        // An all-zero access point address means there is no association, so no BSSID is reported
        // for it.
        bool zero = true;
        for (int i = 0; i < 6; ++i) zero = zero && m[i] == 0;
        if (!zero) {
            // Six pairs of digits and five colons make 17 characters, plus the closing zero.
            char text[18];
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
            info["BSSID"] = text;
        }
    }
    ::close(fd);
    if (info.empty()) return nullptr;
    return info;
}

void NetworkInterfaces::setWiFiOverride(std::optional<WiFiOverride> wifi) {
    std::lock_guard lock(state().mutex);
    // Marks the environment as read so that a later query cannot replace this setting with the
    // variables. Passing nothing therefore returns to the system's own values, not to the
    // environment's.
    state().envRead = true;
    state().wifi = std::move(wifi);
}

void NetworkInterfaces::setCurrentWiFi(std::optional<std::pair<std::string, std::string>> ssidAndBssid) {
    if (ssidAndBssid)
        setWiFiOverride(makeWiFi(ssidAndBssid->first, ssidAndBssid->second));
    else
        setWiFiOverride(WiFiOverride{{kWiFiInterface}, {nullptr}});
}

}  // namespace platform
