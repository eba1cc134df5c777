/*
 * Derives a device identifier and a readable model name from platform facts.
 * uniqueDeviceIdentifier joins the text of macaddress, which gets its bytes from wifiAddress, with
 * the bundle identifier and hashes the result. platformString looks the machine identifier up in a
 * fixed table. Apart from that table, nothing is kept between calls.
 */
#include "foundation/UIDeviceYYAdditions.h"

#include <cstdio>
#include <map>

#include "foundation/NSStringYYAdditions.h"
#include "platform/Bundle.h"
#include "platform/Device.h"

namespace UIDeviceYYAdditions {

namespace {
const std::map<std::string, std::string>& platformNames() {
    // Built once, on the first call, and then shared; the returned reference stays valid until the
    // program ends.
    static const std::map<std::string, std::string> names = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,3", "Verizon iPhone 4"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"},
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPhone5,3", "iPhone 5c (GSM)"},
        {"iPhone5,4", "iPhone 5c (GSM+CDMA)"},
        {"iPhone6,1", "iPhone 5s (GSM)"},
        {"iPhone6,2", "iPhone 5s (GSM+CDMA)"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},
        {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 (WiFi)"},
        {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad2,6", "iPad Mini (GSM)"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (GSM+CDMA)"},
        {"iPad3,3", "iPad 3 (GSM)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (GSM)"},
        {"iPad3,6", "iPad 4 (GSM+CDMA)"},
        {"iPad4,1", "iPad Air (WiFi)"},
        {"iPad4,2", "iPad Air (Cellular)"},
        {"iPad4,4", "iPad mini 2G (WiFi)"},
        {"iPad4,5", "iPad mini 2G (Cellular)"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    return names;
}

// The phone's Wi-Fi is "en0"; a Linux machine names its interfaces otherwise, so the first
// one that has a hardware address (loopback aside) stands in for it.
std::optional<std::vector<std::uint8_t>> wifiAddress() {
    if (auto a = platform::Device::hardwareAddress("en0")) return a;
    for (const auto& name : platform::Device::networkInterfaces()) {
        // Loopback is no network card, so it must not supply the address.
        if (name == "lo") continue;
        auto a = platform::Device::hardwareAddress(name);
        // Six zero bytes mean that the interface has no real address, so the search goes on to the
        // next name.
        if (a && *a != std::vector<std::uint8_t>(6, 0)) return a;
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> macaddress() {
    auto a = wifiAddress();
    // The formatting below reads exactly six bytes, so an address of another length is turned away
    // here.
    if (!a || a->size() != 6) {
        std::printf("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    // Six pairs of digits, five colons and the closing zero: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", (*a)[0], (*a)[1], (*a)[2], (*a)[3], (*a)[4],
                  (*a)[5]);
    return std::string(text);
}

std::string uniqueDeviceIdentifier() {
    // Without an address the bundle identifier is hashed alone, and macaddress has then printed
    // its error line. The identifier changes whenever either part changes.
    std::string text = macaddress().value_or("") + platform::Bundle::identifier();
    return NSStringYYAdditions::stringFromMD5(text).value_or("");
}

std::string ___platform() { return platform::Device::machineIdentifier(); }

std::string platformString() {
    std::string id = ___platform();
    // The whole identifier must match a key: "iPhone7,2" gives "iPhone 6", while "iPhone8,1" is
    // not in the table and comes back unchanged.
    auto it = platformNames().find(id);
    return it == platformNames().end() ? id : it->second;
}

}  // namespace UIDeviceYYAdditions
