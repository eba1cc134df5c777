/*
 * Answers questions about the device by combining platform calls with fixed tables. The machine
 * identifier is the root of the model answers: platformType turns it into a numeric code, and
 * platformInfo, cpuType and cpuFrequency turn that code into text. Total memory and the processor
 * count pass through getSysInfo, while disk sizes are asked for the app's home directory. No
 * result is kept here, so each call asks the platform again.
 */
#include "foundation/UIDeviceDeviceInfo.h"

#include <unistd.h>

#include <array>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/UserDefaults.h"

namespace UIDeviceDeviceInfo {

namespace {
bool begins(const std::string& s, std::string_view prefix) { return s.starts_with(prefix); }

std::string hostName() {
    std::array<char, 256> buf{};
    // The buffer starts zeroed and gethostname may fill at most 255 of its 256 bytes, so the last
    // byte stays zero and the text is terminated even when a long name is cut.
    if (gethostname(buf.data(), buf.size() - 1) != 0) return {};
    return buf.data();
}
}  // namespace

std::string getSysInfoByName(const std::string& name) {
    if (name == "hw.machine") return platform::Device::machineIdentifier();
    if (name == "kern.ostype") return platform::Device::systemName();
    if (name == "kern.osrelease") return platform::Device::kernelRelease();
    if (name == "kern.hostname") return hostName();
    return {};
}

// This function does not hide the namespace of the same name: lookup of a name before "::" ignores
// functions, so platform::Screen still means the namespace here.
std::string platform() { return getSysInfoByName("hw.machine"); }

unsigned platformType() {
    const std::string p = platform();
    // The first test that matches decides.
    if (p == "iFPGA") return UIDeviceIFPGA;
    // Exact comparison, because these two models differ only after the comma. An identifier such
    // as "iPhone1,9" passes both tests and ends at the general "iPhone" prefix below.
    if (p == "iPhone1,1") return UIDevice1GiPhone;
    if (p == "iPhone1,2") return UIDevice3GiPhone;
    if (begins(p, "iPhone2")) return UIDevice3GSiPhone;
    if (begins(p, "iPhone3")) return UIDevice4iPhone;
    if (begins(p, "iPhone4")) return UIDevice4SiPhone;
    // The number before the comma covers two models here, so the prefix has to reach past it:
    // "iPhone5,2" gives the 5 and "iPhone5,3" the 5C.
    if (begins(p, "iPhone5,1") || begins(p, "iPhone5,2")) return UIDevice5iPhone;
    if (begins(p, "iPhone5,3") || begins(p, "iPhone5,4")) return UIDevice5CiPhone;
    if (begins(p, "iPhone6")) return UIDevice5SiPhone;
    if (begins(p, "iPhone7,1")) return UIDevice6PlusiPhone;
    if (begins(p, "iPhone7,2")) return UIDevice6iPhone;
    if (begins(p, "iPod1")) return UIDevice1GiPod;
    if (begins(p, "iPod2")) return UIDevice2GiPod;
    if (begins(p, "iPod3")) return UIDevice3GiPod;
    if (begins(p, "iPod4")) return UIDevice4GiPod;
    if (begins(p, "iPad1")) return UIDevice1GiPad;
    if (begins(p, "iPad2")) return UIDevice2GiPad;
    if (begins(p, "iPad3")) return UIDevice3GiPad;
    if (begins(p, "iPad4")) return UIDevice4GiPad;
    if (begins(p, "AppleTV2")) return UIDeviceAppleTV2;
    if (begins(p, "AppleTV3")) return UIDeviceAppleTV3;
    // The bare family prefixes must stay below the numbered ones, or they would catch every model
    // of the family first. "iPod5,1" matches no numbered test and becomes UIDeviceUnknowniPod.
    if (begins(p, "iPhone")) return UIDeviceUnknowniPhone;
    if (begins(p, "iPod")) return UIDeviceUnknowniPod;
    if (begins(p, "iPad")) return UIDeviceUnknowniPad;
    if (begins(p, "AppleTV")) return UIDeviceUnknownAppleTV;
    // "i386" ends with "86", but "x86_64" ends with "64" and needs its own comparison. The screen
    // width then picks the kind: 375 gives the iPhone simulator, 768 already the iPad one.
    if (p.ends_with("86") || p == "x86_64")
        return platform::Screen::bounds().width < 768 ? UIDeviceiPhoneSimulatoriPhone : UIDeviceiPhoneSimulatoriPad;
    return UIDeviceUnknown;
}

// Also names codes that platformType does not return, such as UIDeviceAppleTV4 and
// UIDeviceAppleTVSimulator. A new code needs a case here, or it falls to the default text together
// with UIDeviceUnknown.
std::string nameOfPlatformType(unsigned type) {
    switch (type) {
        case UIDevice1GiPhone: return "iPhone 1G";
        case UIDevice3GiPhone: return "iPhone 3G";
        case UIDevice3GSiPhone: return "iPhone 3GS";
        case UIDevice4iPhone: return "iPhone 4";
        case UIDevice4SiPhone: return "iPhone 4S";
        case UIDevice5iPhone: return "iPhone 5";
        case UIDevice5CiPhone: return "iPhone 5C";
        case UIDevice5SiPhone: return "iPhone 5S";
        case UIDevice6iPhone: return "iPhone 6";
        case UIDevice6PlusiPhone: return "iPhone 6Plus";
        case UIDeviceUnknowniPhone: return "Unknown iPhone";
        case UIDevice1GiPod: return "iPod touch 1G";
        case UIDevice2GiPod: return "iPod touch 2G";
        case UIDevice3GiPod: return "iPod touch 3G";
        case UIDevice4GiPod: return "iPod touch 4G";
        case UIDeviceUnknowniPod: return "Unknown iPod";
        case UIDevice1GiPad: return "iPad 1G";
        case UIDevice2GiPad: return "iPad 2G";
        case UIDevice3GiPad: return "iPad 3G";
        case UIDevice4GiPad: return "iPad 4G";
        case UIDeviceUnknowniPad: return "Unknown iPad";
        case UIDeviceAppleTV2: return "Apple TV 2G";
        case UIDeviceAppleTV3: return "Apple TV 3G";
        case UIDeviceAppleTV4: return "Apple TV 4G";
        case UIDeviceUnknownAppleTV: return "Unknown Apple TV";
        case UIDeviceiPhoneSimulator: return "iPhone Simulator";
        case UIDeviceiPhoneSimulatoriPhone: return "iPhone Simulator";
        case UIDeviceiPhoneSimulatoriPad: return "iPad Simulator";
        case UIDeviceAppleTVSimulator: return "Apple TV Simulator";
        case UIDeviceIFPGA: return "iFPGA";
        default: return "Unknown iOS device";
    }
}

std::string platformInfo() { return nameOfPlatformType(platformType()); }

std::uint64_t getSysInfo(unsigned selector) {
    // The hardware group's selectors: 3 processors, 5 physical memory. Memory is answered in
    // full; a 32-bit read would wrap on any machine with 2 GiB or more.
    switch (selector) {
        case 3: return platform::Device::cpuCount();
        case 5: return platform::Device::physicalMemory();
        default: return 0;
    }
}

// Works from the model code, not from the processor itself, so a model without a case, including
// the simulators, gives the unknown text.
std::string cpuType() {
    switch (platformType()) {
        case UIDevice3GiPhone: return "ARM11";
        case UIDevice3GSiPhone: return "ARM Cortex A8";
        case UIDevice4iPhone:
        case UIDevice4GiPod: return "Apple A4";
        case UIDevice4SiPhone: return "Apple A5 Double Core";
        default: return "Unknown CPU type";
    }
}

std::string cpuFrequency() {
    switch (platformType()) {
        case UIDevice3GiPhone: return "412MHz";
        case UIDevice3GSiPhone: return "600MHz";
        case UIDevice4iPhone: return "1GMHz";
        case UIDevice4SiPhone:
        case UIDevice4GiPod: return "800MHz";
        default: return "Unknown CPU frequency";
    }
}

// The cast narrows a 64-bit answer, which suits a processor count; totalMemoryBytes below keeps
// the full width because byte counts can pass 32 bits.
unsigned cpuCount() { return static_cast<unsigned>(getSysInfo(3)); }
std::vector<double> cpuUsage() { return platform::Device::cpuUsage(); }
std::uint64_t totalMemoryBytes() { return getSysInfo(5); }
std::uint64_t freeMemoryBytes() { return platform::Device::freeMemory(); }
// A failed read becomes 0, so a caller cannot tell it from a full disk.
std::uint64_t freeDiskSpaceBytes() { return platform::Device::freeDiskBytes(platform::Home::root()).value_or(0); }
std::uint64_t totalDiskSpaceBytes() { return platform::Device::totalDiskBytes(platform::Home::root()).value_or(0); }
bool bluetoothCheck() { return true; }

// Compares pixels, while isIphone4Size compares points: a screen 960 pixels high at scale 2 is 480
// points high and passes that test, not this one.
bool isIphone5OriPod5() { return platform::Screen::nativeHeight() == 1136; }
bool isIphone4Size() { return platform::Screen::bounds().height == 480; }
std::string deviceVersion() { return platform::Device::machineIdentifier(); }
std::string systemVersion() { return platform::Device::systemVersion(); }
// Relies on the interface idiom and not on the machine identifier, so the answer is independent of
// platformType.
bool isIpad() { return platform::Device::interfaceIdiom() == platform::Device::Idiom::Pad; }
bool isIphone() { return platform::Device::interfaceIdiom() == platform::Device::Idiom::Phone; }
bool hasCamera() { return platform::Device::hasCamera(); }
std::string deviceModel() { return platform::Device::model(); }
bool isHeadphone() { return false; }

std::string userPreferLanguages() {
    auto languages = platform::UserDefaults::standard().object("AppleLanguages");
    // The order of the tests matters: indexing a JSON value that is a text or number throws, and
    // an empty array has no first element to read. Whatever fails a test falls through to the
    // preferred languages.
    if (languages.is_array() && !languages.empty() && languages[0].is_string()) return languages[0].get<std::string>();
    auto preferred = platform::Localization::preferredLanguages();
    return preferred.empty() ? std::string() : preferred.front();
}

}  // namespace UIDeviceDeviceInfo
