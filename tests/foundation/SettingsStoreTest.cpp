/*
 * Checks what the settings helpers keep in memory and what reaches the disk. Loose keys, archived
 * objects and the DDUserData record all go through the one standard defaults store, the record as
 * a single object under "userdata". Most tests save, drop the shared instances with relaunch, and
 * read again, so that a value found must have come from the file. The last test does the same with
 * a real second process.
 */
#include <cstdlib>
#include <filesystem>

#include "FoundationTest.h"
#include "foundation/APPConfig.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/UserDefaultsUtil.h"
#include "platform/Bundle.h"
#include "platform/Home.h"
#include "platform/Image.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using nlohmann::json;

class SettingsStoreTest : public FoundationTest {
protected:
    static std::string defaultsFile() { return platform::UserDefaults::standard().filePath(); }
    // What a new process would find: the store and the record read again from disk.
    static void relaunch() {
        // Both have to go. A record that stayed alive would answer from its own fields, and a
        // store that stayed alive would answer from memory.
        platform::UserDefaults::resetShared();
        DDUserData::resetShared();
    }
};

TEST_F(SettingsStoreTest, LooseKeysAreSavedToDiskAndNullRemoves) {
    KSUserDefaultsUtils::saveValue("AA:BB", "user_defaule_is_connect");
    KSUserDefaultsUtils::saveBoolValue(true, "user_default_SDCard_inserted");
    EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey("user_default_start_camera_success"));  // never written
    relaunch();
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("user_defaule_is_connect"), "AA:BB");
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));

    // Saving null removes the key and also writes the store, so the key is still gone after the
    // relaunch. Compare removeValueForKey below.
    KSUserDefaultsUtils::saveValue(nullptr, "user_defaule_is_connect");
    relaunch();
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey("user_defaule_is_connect").is_null());

    // Removing does not write the store: a new process still finds the key.
    KSUserDefaultsUtils::removeValueForKey("user_default_SDCard_inserted");
    EXPECT_FALSE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));
    relaunch();
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));
}

TEST_F(SettingsStoreTest, SavingAnEmptyRecordStoresItsDefaults) {
    auto& record = DDUserData::sharedAPPConfig();
    // Unset fields are empty optionals, which is not the same as the defaults that savedata writes
    // for them.
    EXPECT_FALSE(record.stringServiceAppConfigCache());
    EXPECT_FALSE(record.lastestVersion());
    record.savedata();
    EXPECT_EQ(record.stringServiceAppConfigCache(), " ");  // set in memory too
    EXPECT_FALSE(record.lastestVersion());                  // stays unset in memory

    // The flags are stored as the texts "0" and "1", not as booleans, which matters to the reading
    // rules tested further down.
    json stored = KSUserDefaultsUtils::valueWithKey("userdata");
    EXPECT_EQ(stored["stringServiceAppConfigCache"], " ");
    EXPECT_EQ(stored["isBeforeLaunchedApp"], "0");
    EXPECT_EQ(stored["isChangeWifiPassword"], "0");
    EXPECT_EQ(stored["lastestVersion"], "0.00.001");
    // The header picture is the PNG form of the bundle's JPEG.
    auto png = platform::UserDefaults::dataFromValue(stored["settingHeaderImage"]);
    ASSERT_TRUE(png);
    EXPECT_EQ(platform::Image::sniff(*png), platform::Image::Format::PNG);
    auto jpeg = platform::Image::decode(*platform::Bundle::dataForResource("body_bg_page", "jpg"));
    auto image = platform::Image::decode(*png);
    ASSERT_TRUE(jpeg && image);
    EXPECT_EQ(image->pixelWidth(), jpeg->pixelWidth());
    // PNG loses nothing, so a pixel of the stored picture must match the decoded JPEG exactly.
    EXPECT_EQ(image->pixel(10, 10), jpeg->pixel(10, 10));

    relaunch();
    auto& next = DDUserData::sharedAPPConfig();
    // The default written by savedata is now read back as a real value, although the field was
    // unset in the record that saved it.
    EXPECT_EQ(next.lastestVersion(), "0.00.001");
    EXPECT_EQ(next.stringServiceAppConfigCache(), " ");
    EXPECT_EQ(next.settingHeaderImage(), png);
}

TEST_F(SettingsStoreTest, RecordFieldsRoundTripThroughTheStore) {
    auto& record = DDUserData::sharedAPPConfig();
    record.setStringServiceAppConfigCache(R"({"code":20000})");
    record.setIsBeforeLaunchedApp(true);
    record.setIsChangeWifiPassword(true);
    record.setLastestVersion("1.0.0.1");
    // Just the start of a PNG, not a picture that can be decoded. It has to come back byte for
    // byte, which shows that a given picture is stored as it is.
    record.setSettingHeaderImage(platform::Data{0x89, 'P', 'N', 'G'});
    record.setIsnotNeedCover(true);
    record.savedata();
    relaunch();
    auto& next = DDUserData::sharedAPPConfig();
    EXPECT_EQ(next.stringServiceAppConfigCache(), R"({"code":20000})");
    EXPECT_TRUE(next.isBeforeLaunchedApp());
    EXPECT_TRUE(next.isChangeWifiPassword());
    EXPECT_EQ(next.lastestVersion(), "1.0.0.1");
    EXPECT_EQ(next.settingHeaderImage(), (platform::Data{0x89, 'P', 'N', 'G'}));
    EXPECT_FALSE(next.isnotNeedCover());  // never stored
}

// Entries are read as the record has always read them: the launch flag by the text's boolean
// value, the Wi-Fi flag only when it is exactly "1"; a missing entry gives nothing or false.
TEST_F(SettingsStoreTest, ReadingTakesTheEntriesTextsAsTheyAre) {
    struct Case {
        // The same text goes under both flags, so each row shows where the two readings differ:
        // "YES" and " 12" count as launched but not as a changed Wi-Fi password.
        json entry;
        bool launched;
        bool wifi;
    } cases[] = {
        {"1", true, true},       {"0", false, false},  {"YES", true, false},
        {"true", true, false},   {" 12", true, false}, {json(), false, false},
    };
    for (const auto& c : cases) {
        json record = {{"lastestVersion", "2.0"}};
        // The null row leaves both keys out of the record altogether, so it tests a missing entry
        // and not a stored null.
        if (!c.entry.is_null()) record["isBeforeLaunchedApp"] = record["isChangeWifiPassword"] = c.entry;
        KSUserDefaultsUtils::saveValue(record, "userdata");
        // The record takes its fields from the store when it is made, so a new one is needed for
        // each row.
        relaunch();
        auto& r = DDUserData::sharedAPPConfig();
        EXPECT_EQ(r.isBeforeLaunchedApp(), c.launched) << c.entry;
        EXPECT_EQ(r.isChangeWifiPassword(), c.wifi) << c.entry;
        EXPECT_FALSE(r.stringServiceAppConfigCache());
        EXPECT_EQ(r.lastestVersion(), "2.0");
    }
    // A store without a record, or with something else under the key, leaves every field alone.
    KSUserDefaultsUtils::saveValue("not a record", "userdata");
    relaunch();
    EXPECT_FALSE(DDUserData::sharedAPPConfig().lastestVersion());
    EXPECT_FALSE(DDUserData::sharedAPPConfig().isBeforeLaunchedApp());
}

// Without a usable header picture the record is still saved, without that entry.
TEST_F(SettingsStoreTest, RecordWithoutAHeaderPictureSavesTheOtherFields) {
    // A resource folder of its own lets the test spoil the picture and later remove it without
    // touching the real one.
    std::string bundle = testing_support::makeTempDir("dashcam-bundle");
    fs::create_directories(fs::path(bundle) / "images");
    writeText(bundle + "/images/body_bg_page.jpg", "not a jpeg");
    // The first round has a file that cannot be decoded, the second has no file at all. Both must
    // end the same way.
    for (bool present : {true, false}) {
        if (!present) fs::remove(bundle + "/images/body_bg_page.jpg");
        platform::Bundle::setResourcesPath(bundle);
        // Drops the record but not the store, so the second round starts from what the first one
        // saved.
        DDUserData::resetShared();
        auto& record = DDUserData::sharedAPPConfig();
        record.setLastestVersion("3.1");
        record.savedata();
        EXPECT_FALSE(record.settingHeaderImage());
        json stored = KSUserDefaultsUtils::valueWithKey("userdata");
        EXPECT_EQ(stored["lastestVersion"], "3.1");
        EXPECT_EQ(stored["isChangeWifiPassword"], "0");
        EXPECT_FALSE(stored.contains("settingHeaderImage"));
    }
    fs::remove_all(bundle);
}

TEST_F(SettingsStoreTest, ArchivedObjectsComeBackAndForeignBytesGiveNothing) {
    json release = {{"firmwareCode", "V-0.08.002"}, {"save", true}, {"md5", "abc"}};
    UserDefaultsUtil::saveObjectToUserDefaults(release, "qtz_server_firmware_info");
    EXPECT_EQ(UserDefaultsUtil::getObjectFromUserDefaultsByKey("qtz_server_firmware_info"), release);
    EXPECT_TRUE(UserDefaultsUtil::getObjectFromUserDefaultsByKey("missing").is_null());
    // The bytes begin like a binary property list but do not go on as one, so reading has to fail
    // quietly and give null.
    platform::UserDefaults::standard().setData("junk", platform::dataFromString("bplist00\x01\x02"));
    EXPECT_TRUE(UserDefaultsUtil::getObjectFromUserDefaultsByKey("junk").is_null());
    // Here the key exists but holds a plain text instead of archived data. That gives null too,
    // the same as a missing key.
    KSUserDefaultsUtils::saveValue("text", "text");
    EXPECT_TRUE(UserDefaultsUtil::getObjectFromUserDefaultsByKey("text").is_null());
}

TEST_F(SettingsStoreTest, AppConfigStartsEmpty) {
    auto& c = APPConfig::sharedAPPConfig();
    EXPECT_EQ(c.intTypeTarget(), 0);
    EXPECT_TRUE(c.arrayInternationalCountry().is_null());
    // Both calls must give the same object, so that a change made through one is seen through the
    // other.
    EXPECT_EQ(&c, &APPConfig::sharedAPPConfig());
}

// Values written in this process are read by a new process, which writes in turn.
TEST_F(SettingsStoreTest, DefaultsSurviveANewProcess) {
    KSUserDefaultsUtils::saveValue("V-0.08.002", "firmware_version");
    KSUserDefaultsUtils::saveBoolValue(true, "user_default_SDCard_inserted");
    auto& record = DDUserData::sharedAPPConfig();
    record.setLastestVersion("1.0.0.1");
    record.setIsChangeWifiPassword(true);
    record.savedata();

    // Runs this test program again with a filter for the child's test. The same home makes it open
    // the same store, and the second variable keeps it from skipping itself.
    int status = testing_support::runSelf("SettingsChildProcess.*",
                                          {"DASHCAM_HOME=" + home(), "DASHCAM_SETTINGS_CHILD=1"});
    // A failed check in the child makes its exit status non-zero. The values below would mean
    // nothing then, so the test stops.
    ASSERT_EQ(status, 0) << "the child process did not find what this one saved";

    // This process still holds the store as it was before the child wrote, so it has to be read
    // again.
    relaunch();
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("written_by_child"), 42);
    EXPECT_EQ(DDUserData::sharedAPPConfig().lastestVersion(), "2.0.0.1");
    // The child did not set this flag. It survives because the child read the whole record before
    // changing one field and saving it.
    EXPECT_TRUE(DDUserData::sharedAPPConfig().isChangeWifiPassword());
}

// The other half of the test above; it runs only as that test's child process.
TEST(SettingsChildProcess, ReadsWhatTheParentSavedAndSaves) {
    // A normal run of all tests reaches this too, without the variable and without a parent's
    // values, and must not fail. The test uses no fixture, because a fresh home would hide what
    // the parent saved.
    if (!std::getenv("DASHCAM_SETTINGS_CHILD")) GTEST_SKIP() << "runs as the child of DefaultsSurviveANewProcess";
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey("firmware_version"), "V-0.08.002");
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey("user_default_SDCard_inserted"));
    auto& record = DDUserData::sharedAPPConfig();
    EXPECT_EQ(record.lastestVersion(), "1.0.0.1");
    EXPECT_TRUE(record.isChangeWifiPassword());
    // A number this time, which the parent expects back as the number 42 and not as a text.
    KSUserDefaultsUtils::saveValue(42, "written_by_child");
    record.setLastestVersion("2.0.0.1");
    record.savedata();
}
