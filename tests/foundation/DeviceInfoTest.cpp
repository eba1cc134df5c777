/*
 * Sets machine identifier, screen size, languages, hardware address and system version on the
 * platform layer, then checks what the device helpers make of them. The helpers are static and
 * take their answers from that shared state, so each expectation depends on the setter calls just
 * before it. JJScreenControl is the exception: it works out its class once, when its singleton is
 * made, and needs a reset after a screen change. The last tests turn to the real machine and
 * expect it to be Linux.
 */
#include <cstdlib>
#include <optional>

#include "FoundationTest.h"
#include "foundation/KSSystemInfoUtil.h"
#include "foundation/NSStringYYAdditions.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "foundation/UIDeviceYYAdditions.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/UserDefaults.h"

using platform::Device;
using platform::Screen;

class DeviceInfoTest : public FoundationTest {};

// Known identifiers map to a code, and the code maps to a name. An unknown model still lands in
// its family: "iPhone8,1" gives 26 and "Unknown iPhone", while "aarch64" belongs to no family and
// gives 0.
TEST_F(DeviceInfoTest, PlatformTypeAndNameByMachineIdentifier) {
    struct Case {
        const char* machine;
        // Decides between the two simulators, whose identifier is the same: "x86_64" is code 2 at
        // a width of 767 and code 3 at 1024. The real devices carry a width too, but their
        // identifier settles the code.
        double screenWidth;
        // Codes do not follow the order of the identifiers: "iPhone7,1" is 14 and "iPhone7,2" is
        // 13.
        unsigned code;
        const char* name;
    } cases[] = {
        {"iFPGA", 375, 30, "iFPGA"},
        {"iPhone1,1", 375, 5, "iPhone 1G"},
        {"iPhone1,2", 375, 6, "iPhone 3G"},
        {"iPhone2,1", 375, 7, "iPhone 3GS"},
        {"iPhone3,3", 375, 8, "iPhone 4"},
        {"iPhone4,1", 375, 9, "iPhone 4S"},
        {"iPhone5,2", 375, 10, "iPhone 5"},
        {"iPhone5,4", 375, 11, "iPhone 5C"},
        {"iPhone6,2", 375, 12, "iPhone 5S"},
        {"iPhone7,1", 375, 14, "iPhone 6Plus"},
        {"iPhone7,2", 375, 13, "iPhone 6"},
        {"iPhone8,1", 375, 26, "Unknown iPhone"},
        {"iPod4,1", 375, 18, "iPod touch 4G"},
        {"iPod7,1", 375, 27, "Unknown iPod"},
        {"iPad3,4", 768, 21, "iPad 3G"},
        {"iPad6,7", 1024, 28, "Unknown iPad"},
        {"AppleTV3,1", 375, 24, "Apple TV 3G"},
        {"AppleTV5,3", 375, 29, "Unknown Apple TV"},
        {"i386", 375, 2, "iPhone Simulator"},
        {"x86_64", 767, 2, "iPhone Simulator"},
        {"x86_64", 1024, 3, "iPad Simulator"},
        {"aarch64", 375, 0, "Unknown iOS device"},
    };
    // Both setters run before the two questions, so a row does not inherit the identifier or width
    // of the row before it.
    for (const auto& c : cases) {
        Device::setMachineIdentifier(c.machine);
        Screen::set({c.screenWidth, 667}, 2);
        EXPECT_EQ(UIDeviceDeviceInfo::platformType(), c.code) << c.machine;
        EXPECT_EQ(UIDeviceDeviceInfo::platformInfo(), c.name) << c.machine;
    }
    // Codes the table never yields still have names.
    EXPECT_EQ(UIDeviceDeviceInfo::nameOfPlatformType(1), "iPhone Simulator");
    // The row "AppleTV5,3" above gives 29, so code 25 can be reached here only by asking for its
    // name directly.
    EXPECT_EQ(UIDeviceDeviceInfo::nameOfPlatformType(4), "Apple TV Simulator");
    EXPECT_EQ(UIDeviceDeviceInfo::nameOfPlatformType(25), "Apple TV 4G");
    // A code outside the known ones gets the same text as code 0.
    EXPECT_EQ(UIDeviceDeviceInfo::nameOfPlatformType(99), "Unknown iOS device");

    // The processor facts follow the current identifier too, so a new identifier changes the next
    // answer without any reset.
    Device::setMachineIdentifier("iPhone3,1");
    EXPECT_EQ(UIDeviceDeviceInfo::cpuType(), "Apple A4");
    EXPECT_EQ(UIDeviceDeviceInfo::cpuFrequency(), "1GMHz");
    Device::setMachineIdentifier("iPod4,1");
    EXPECT_EQ(UIDeviceDeviceInfo::cpuFrequency(), "800MHz");
    // The simulator has no processor entry and gets the unknown text, although its platform type
    // is known.
    Device::setMachineIdentifier("x86_64");
    EXPECT_EQ(UIDeviceDeviceInfo::cpuType(), "Unknown CPU type");
}

// The model is what remains before the last blank, so "Some Board" becomes "Some". An identifier
// without a blank, such as "iPhone8,1", has nothing to lose and comes back whole. The cut knows
// nothing of brackets, which is why "iPad2,4" gives "iPad 2 (A1395+New" with the bracket left
// open.
TEST_F(DeviceInfoTest, ModelNameDropsTheLastWordOfTheTablesName) {
    struct Case {
        const char* machine;
        const char* model;
        // Comes from a separate set of names that is not cut, so the two texts can differ for one
        // identifier: "iPhone3,3" is "iPhone 4" as a model and "Verizon iPhone 4" here.
        const char* platformString;
    } cases[] = {
        {"iPhone7,1", "iPhone 6 Plus", "iPhone 6 Plus"},
        {"iPhone5,2", "iPhone 5", "iPhone 5 (GSM+CDMA)"},
        {"iPhone3,3", "iPhone 4", "Verizon iPhone 4"},
        {"iPad2,4", "iPad 2 (A1395+New", "iPad 2 (WiFi)"},
        {"iPad4,5", "iPad Mini 2G", "iPad mini 2G (Cellular)"},
        {"x86_64", "iPhone", "Simulator"},
        {"iPhone8,1", "iPhone8,1", "iPhone8,1"},  // unknown: the identifier itself
        {"Some Board", "Some", "Some Board"},
    };
    for (const auto& c : cases) {
        Device::setMachineIdentifier(c.machine);
        EXPECT_EQ(KSSystemInfoUtil::getCurrentDeviceModel(), c.model) << c.machine;
        EXPECT_EQ(UIDeviceYYAdditions::platformString(), c.platformString) << c.machine;
        // The two raw accessors must hand back the identifier unchanged, even when no table knows
        // it.
        EXPECT_EQ(UIDeviceYYAdditions::___platform(), c.machine);
        EXPECT_EQ(UIDeviceDeviceInfo::platform(), c.machine);
    }
}

TEST_F(DeviceInfoTest, ScreenClassPicksTheChoiceOfItsSize) {
    struct Case {
        double height;
        // Classes 1 to 4 stand for the heights 480, 568, 667 and 736, and 0 for a height that
        // matches none. A fraction does not spoil the match: 667.5 is still class 3.
        int screenClass;
        const char* chosen;
    } cases[] = {
        {480, 1, "phone4"}, {568, 2, "phone5"}, {667, 3, "phone6"},  {667.5, 3, "phone6"},
        {736, 4, "plus"},   {1024, 0, "phone6"}, {812, 0, "phone6"},
    };
    for (const auto& c : cases) {
        Screen::set({375, c.height}, 2);
        // The singleton keeps the class it was made with, so it has to be dropped after the screen
        // is set. Without this, later rows would be checked against the height of an earlier one.
        JJScreenControl::resetShared();
        auto& s = JJScreenControl::sharedJJScreenControl();
        EXPECT_EQ(s.intTypeScreen(), c.screenClass) << c.height;
        EXPECT_EQ(s.objectWithPhone4<std::string>("phone4", "phone5", "phone6", "plus"), c.chosen) << c.height;
        // The choices are numbered like the classes, so the answer equals the class, except that
        // class 0 falls back to the third choice. A height of 812 gives class 0 and therefore 3.
        EXPECT_EQ(s.intWithPhone4(1, 2, 3, 4), c.screenClass == 0 ? 3 : c.screenClass) << c.height;
        // Starts empty on each row, so a call that runs no block at all fails the comparison
        // below.
        std::string ran;
        s.blockExcuteWithPhone4Block([&] { ran = "phone4"; }, [&] { ran = "phone5"; }, [&] { ran = "phone6"; },
                                     [&] { ran = "plus"; });
        EXPECT_EQ(ran, c.chosen);
        // The fallback applies to the choices but not to this question: at 1024 the "phone6"
        // choice is taken, yet the answer is false.
        EXPECT_EQ(s.isPhone6OrPhone6plus(), c.screenClass == 3 || c.screenClass == 4);
    }
    // The class is fixed when the singleton is made.
    Screen::set({375, 480}, 2);
    // The last row left a singleton made at height 812, class 0. The screen is now 480 high, but
    // without a reset the answer stays false.
    EXPECT_FALSE(JJScreenControl::sharedJJScreenControl().isPhone4());
    // A missing block is not run.
    JJScreenControl::sharedJJScreenControl().blockExcuteWithPhone4Block(nullptr, nullptr, nullptr, nullptr);
}

// These questions follow the screen as it is now. No reset stands between the sizes, unlike with
// JJScreenControl above.
TEST_F(DeviceInfoTest, ScreenSizeTests) {
    Screen::set({320, 480}, 2);
    EXPECT_TRUE(UIDeviceDeviceInfo::isIphone4Size());
    EXPECT_FALSE(UIDeviceDeviceInfo::isIphone5OriPod5());
    Screen::set({320, 568}, 2);
    EXPECT_FALSE(UIDeviceDeviceInfo::isIphone4Size());
    EXPECT_TRUE(UIDeviceDeviceInfo::isIphone5OriPod5());
    EXPECT_TRUE(UIDeviceDeviceInfo::isIphone());
    Screen::set({768, 1024}, 2);
    EXPECT_TRUE(UIDeviceDeviceInfo::isIpad());
}

// The beginning of the language tag decides, whatever its case: "ZH" and "zh-Hant-TW" both choose
// Chinese. A language that is neither Chinese nor Korean, such as "ja", chooses English.
TEST_F(DeviceInfoTest, LanguageChoiceByTheFirstPreferredLanguage) {
    using L = KSSystemInfoUtil::Language;
    struct Case {
        const char* language;
        L choice;
    } cases[] = {{"zh-Hans", L::Chinese}, {"zh-Hant-TW", L::Chinese}, {"ZH", L::Chinese},
                 {"ko-KR", L::Korean},   {"en-GB", L::English},      {"ja", L::English}};
    for (const auto& c : cases) {
        // The second entry is there to be ignored. If the whole list were searched, "ja" and
        // "en-GB" would come out as Korean.
        platform::Localization::setPreferredLanguages({c.language, "ko"});
        EXPECT_EQ(KSSystemInfoUtil::getCurrentLanguage(), c.language);
        EXPECT_EQ(KSSystemInfoUtil::languageChoice(), c.choice) << c.language;
        EXPECT_EQ(KSSystemInfoUtil::isChineseLanguage(), c.choice == L::Chinese) << c.language;
        EXPECT_EQ(KSSystemInfoUtil::iskoreaLanguage(), c.choice == L::Korean) << c.language;
    }
}

// The localized text follows the language only when it is exactly "zh" or "ko".
TEST_F(DeviceInfoTest, LocalizedTextOfExactlyZhOrKoElseEnglish) {
    // The expected Korean and Chinese texts are read from the string tables, so a new translation
    // does not break the test. The language "zh" is served by the "zh-Hans" table, while the
    // language "zh-Hans" itself gets the English "OK".
    struct Case {
        const char* language;
        std::string expected;
    } cases[] = {{"ko", platform::Localization::string("app_confirm", "ko")},
                 {"zh", platform::Localization::string("app_confirm", "zh-Hans")},
                 {"zh-Hans", "OK"},
                 {"ko-KR", "OK"},
                 {"en", "OK"}};
    for (const auto& c : cases) {
        platform::Localization::setPreferredLanguages({c.language});
        EXPECT_EQ(KSSystemInfoUtil::DPLocalizedString("app_confirm"), c.expected) << c.language;
    }
    // Guards the rows above: if the tables answered "OK" for these languages too, the first two
    // rows would pass without showing that a language was chosen.
    EXPECT_NE(cases[0].expected, "OK");
    EXPECT_NE(cases[1].expected, "OK");
    // A key without a text comes back as the text itself.
    EXPECT_EQ(KSSystemInfoUtil::DPLocalizedString("no_such_key"), "no_such_key");
}

TEST_F(DeviceInfoTest, HardwareAddressAndDeviceIdentifier) {
    // The first byte, 0x0a, checks that a small value keeps its leading zero, and the letters
    // check for upper case: the result begins with "0A", not "a".
    Device::setHardwareAddress("en0", std::vector<std::uint8_t>{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0xff});
    EXPECT_EQ(UIDeviceYYAdditions::macaddress(), "0A:1B:2C:3D:4E:FF");
    // The identifier is the MD5 of the address text, colons included, followed directly by the
    // bundle identifier. A change to the address format would therefore change the identifier as
    // well.
    EXPECT_EQ(UIDeviceYYAdditions::uniqueDeviceIdentifier(),
              NSStringYYAdditions::stringFromMD5("0A:1B:2C:3D:4E:FF" + platform::Bundle::identifier()));
    EXPECT_EQ(UIDeviceYYAdditions::uniqueDeviceIdentifier().size(), 32u);
}

TEST_F(DeviceInfoTest, ThePhoneSystemVersionComesFromTheEnvironmentAndIsNineThreeByDefault) {
    const char* before = std::getenv("DASHCAM_SYSTEM_VERSION");
    // Copied into a string because the pointer from getenv may stop being valid once the variable
    // is changed below.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // A value set on Device would hide the environment, so it is cleared before the variable is
    // tried.
    Device::setSystemVersion(std::nullopt);
    ::unsetenv("DASHCAM_SYSTEM_VERSION");
    EXPECT_EQ(UIDeviceDeviceInfo::systemVersion(), "9.3");
    ::setenv("DASHCAM_SYSTEM_VERSION", "", 1);
    // An empty variable counts as unset and leads to the default, not to an empty version.
    EXPECT_EQ(UIDeviceDeviceInfo::systemVersion(), "9.3");
    ::setenv("DASHCAM_SYSTEM_VERSION", "7.1.2", 1);
    EXPECT_EQ(UIDeviceDeviceInfo::systemVersion(), "7.1.2");
    Device::setSystemVersion("8.4");  // a set value wins
    EXPECT_EQ(UIDeviceDeviceInfo::systemVersion(), "8.4");
    Device::setSystemVersion(std::nullopt);
    // The kernel's own release stays where the system asks for it by name.
    EXPECT_EQ(UIDeviceDeviceInfo::getSysInfoByName("kern.osrelease"), Device::kernelRelease());
    // Keeps the comparison above from passing on two empty texts, since an unknown name is
    // answered with an empty one.
    EXPECT_NE(Device::kernelRelease(), "");
    // The environment belongs to the whole process, so later tests would see a leftover value. The
    // EXPECT checks above do not leave the function, so this runs even after one of them fails.
    if (saved) ::setenv("DASHCAM_SYSTEM_VERSION", saved->c_str(), 1);
    else ::unsetenv("DASHCAM_SYSTEM_VERSION");
}

TEST_F(DeviceInfoTest, SystemFactsComeFromTheMachine) {
    EXPECT_GE(UIDeviceDeviceInfo::cpuCount(), 1u);
    EXPECT_FALSE(UIDeviceDeviceInfo::cpuUsage().empty());
    // Shares are percentages, from 0 to 100. This is a second reading, so it need not equal the
    // one checked for emptiness above.
    for (double share : UIDeviceDeviceInfo::cpuUsage()) EXPECT_TRUE(share >= 0 && share <= 100) << share;
    EXPECT_GT(UIDeviceDeviceInfo::totalMemoryBytes(), 0u);
    EXPECT_GT(UIDeviceDeviceInfo::freeMemoryBytes(), 0u);
    EXPECT_GT(UIDeviceDeviceInfo::totalDiskSpaceBytes(), 0u);
    EXPECT_LE(UIDeviceDeviceInfo::freeDiskSpaceBytes(), UIDeviceDeviceInfo::totalDiskSpaceBytes());
    // ASSERT rather than EXPECT, because the next line dereferences the optional value.
    ASSERT_TRUE(KSSystemInfoUtil::freeDiskSpaceNotString());
    EXPECT_GT(*KSSystemInfoUtil::freeDiskSpaceNotString(), 0u);
    // Selector 3 must agree with the processor count, and an unknown selector answers 0 instead of
    // failing.
    EXPECT_EQ(UIDeviceDeviceInfo::getSysInfo(3), UIDeviceDeviceInfo::cpuCount());
    EXPECT_EQ(UIDeviceDeviceInfo::getSysInfo(99), 0u);
    EXPECT_EQ(UIDeviceDeviceInfo::getSysInfoByName("kern.ostype"), "Linux");
    EXPECT_EQ(UIDeviceDeviceInfo::getSysInfoByName("no.such.name"), "");
    Device::setSystemVersion("8.4");
    EXPECT_EQ(UIDeviceDeviceInfo::systemVersion(), "8.4");
    EXPECT_TRUE(UIDeviceDeviceInfo::bluetoothCheck());
    EXPECT_FALSE(UIDeviceDeviceInfo::isHeadphone());
}

TEST_F(DeviceInfoTest, PreferredLanguageFromTheAppleLanguagesDefault) {
    platform::Localization::setPreferredLanguages({"ko-KR"});
    EXPECT_EQ(UIDeviceDeviceInfo::userPreferLanguages(), "ko-KR");
    // The first entry of this default is answered in place of the "ko-KR" that was set before it.
    platform::UserDefaults::standard().setObject("AppleLanguages", {"zh-Hans-CN", "en"});
    EXPECT_EQ(UIDeviceDeviceInfo::userPreferLanguages(), "zh-Hans-CN");
}
