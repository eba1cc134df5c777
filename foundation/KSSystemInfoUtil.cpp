/*
 * Names the device model from a fixed table, reads the free disk space, and decides which language
 * the app shows. The language functions all start from getCurrentLanguage, which asks the platform
 * again on each call, so only the model table is kept between calls. The page choice and the text
 * lookup use different tests: languageChoice searches the lower-cased tag for a substring, while
 * DPLocalizedString compares the whole tag as given.
 */
#include "foundation/KSSystemInfoUtil.h"

#include <map>

#include "foundation/NSStringKSMothedExpand.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/Strings.h"
#include "platform/Unicode.h"

namespace {
const std::map<std::string, std::string>& modelNames() {
    // Built once, on the first call, and shared by later calls; C++ makes that initialisation safe
    // across threads. Keys must match the machine identifier exactly, case included.
    static const std::map<std::string, std::string> names = {
        {"iPhone1,1", "iPhone 2G (A1203)"},
        {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
        {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
        {"iPhone3,1", "iPhone 4 (A1332)"},
        {"iPhone3,2", "iPhone 4 (A1332)"},
        {"iPhone3,3", "iPhone 4 (A1349)"},
        {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
        {"iPhone5,1", "iPhone 5 (A1428)"},
        {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
        {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
        {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
        {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
        {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
        {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
        {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
        {"iPod1,1", "iPod Touch 1G (A1213)"},
        {"iPod2,1", "iPod Touch 2G (A1288)"},
        {"iPod3,1", "iPod Touch 3G (A1318)"},
        {"iPod4,1", "iPod Touch 4G (A1367)"},
        {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
        {"iPad1,1", "iPad 1G (A1219/A1337)"},
        {"iPad2,1", "iPad 2 (A1395)"},
        {"iPad2,2", "iPad 2 (A1396)"},
        {"iPad2,3", "iPad 2 (A1397)"},
        {"iPad2,4", "iPad 2 (A1395+New Chip)"},
        {"iPad2,5", "iPad Mini 1G (A1432)"},
        {"iPad2,6", "iPad Mini 1G (A1454)"},
        {"iPad2,7", "iPad Mini 1G (A1455)"},
        {"iPad3,1", "iPad 3 (A1416)"},
        {"iPad3,2", "iPad 3 (A1403)"},
        {"iPad3,3", "iPad 3 (A1430)"},
        {"iPad3,4", "iPad 4 (A1458)"},
        {"iPad3,5", "iPad 4 (A1459)"},
        {"iPad3,6", "iPad 4 (A1460)"},
        {"iPad4,1", "iPad Air (A1474)"},
        {"iPad4,2", "iPad Air (A1475)"},
        {"iPad4,3", "iPad Air (A1476)"},
        {"iPad4,4", "iPad Mini 2G (A1489)"},
        {"iPad4,5", "iPad Mini 2G (A1490)"},
        {"iPad4,6", "iPad Mini 2G (A1491)"},
        {"i386", "iPhone Simulator"},
        {"x86_64", "iPhone Simulator"},
    };
    return names;
}

// Lower-cased because containsString is case-sensitive: "zh-Hans" and "ZH-Hans" must both match
// "zh".
std::string lowerFirstLanguage() { return platform::Unicode::lowercased(KSSystemInfoUtil::getCurrentLanguage()); }
}  // namespace

std::string KSSystemInfoUtil::getCurrentDeviceModel() {
    std::string id = platform::Device::machineIdentifier();
    auto it = modelNames().find(id);
    // Both calls return a reference to the same map, which is what allows the iterator to be
    // compared with end(); returning the map by value would break this.
    std::string name = it == modelNames().end() ? id : it->second;
    // Split on single blanks; with more than one part, the last is dropped.
    auto parts = platform::Strings::split(name, " ");
    // An unlisted "iPhone8,1" is a single part and stays whole, while "iPhone Simulator" becomes
    // "iPhone".
    if (parts.size() > 1) parts.pop_back();
    return platform::Strings::join(parts, " ");
}

std::optional<std::uint64_t> KSSystemInfoUtil::freeDiskSpaceNotString() {
    return platform::Device::freeDiskBytes(platform::Home::root());
}

std::string KSSystemInfoUtil::getCurrentLanguage() {
    auto languages = platform::Localization::preferredLanguages();
    // front() on an empty list is undefined, hence the test. The empty string matches neither
    // language, so callers end up with English.
    return languages.empty() ? std::string() : languages.front();
}

bool KSSystemInfoUtil::isChineseLanguage() { return NSStringKSMothedExpand::containsString(lowerFirstLanguage(), "zh"); }

bool KSSystemInfoUtil::iskoreaLanguage() { return NSStringKSMothedExpand::containsString(lowerFirstLanguage(), "ko"); }

std::string KSSystemInfoUtil::DPLocalizedString(const std::string& key) {
    std::string language = getCurrentLanguage();
    // Region and script suffixes count here: "ko" uses its own table, "ko-KR" the English one.
    if (language == "zh" || language == "ko") return platform::Localization::string(key);
    return platform::Localization::string(key, "en");
}

KSSystemInfoUtil::Language KSSystemInfoUtil::languageChoice() {
    // Chinese is tested first, so it wins if a tag contains both codes. "ko-KR" fails here and
    // matches next; "en-GB" fails both and gives English.
    if (isChineseLanguage()) return Language::Chinese;
    if (iskoreaLanguage()) return Language::Korean;
    return Language::English;
}
