/*
 * Checks the firmware record on its ways in and out: built from the server's JSON answer, turned
 * into a coder dictionary and back, and stored under a key in the user defaults. Bad input is
 * treated by level: a bad field costs that field alone, while a stored value that cannot be
 * decoded gives no record at all.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "link/KSFirmwareObject.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

namespace {

class KSFirmwareObjectTest : public testing_support::TestHome {
protected:
    // Gives each of the eleven fields a value unlike a blank record's, so a field lost in storage
    // cannot pass for its default. The memo has a line break and Chinese text because both must
    // come through the archive unchanged.
    static KSFirmwareObject everyField() {
        KSFirmwareObject o;
        o.setOriginMd5Code("33902daecf8b9e99179d20070282cb61");
        o.setCode(20000);
        o.setFirmwareMemo("Sharper night video.\n修复");
        o.setFirmwareCode("V-0.08.003");
        o.setHardwareCode("K27");
        o.setFirmwareSize(28775);
        o.setUploadTime("2017-06-15 10:30:00");
        o.setMd5Code("bf413486e19ab51f9f335f2f3b2ea443");
        o.setFirmwareUrl("http://fw.example/firmware/files/K27_V-0.08.003.bin.gz");
        o.setDownloadedFileName("K27_V-0.08.003.bin.gz");
        o.setSave(true);
        return o;
    }
};

TEST_F(KSFirmwareObjectTest, MadeFromTheServersAnswerFieldByField) {
    nlohmann::json answer = {{"code", 20000},
                             {"message", "ok"},
                             {"firmwareCode", "V-0.08.003"},
                             {"firmwareMemo", "Notes"},
                             {"hardwareCode", "K27"},
                             {"firmwareSize", "28775"},  // a number sent as text still converts
                             {"uploadTime", "2017-06-15"},
                             {"md5Code", "bf413486e19ab51f9f335f2f3b2ea443"},
                             {"originMd5Code", "33902daecf8b9e99179d20070282cb61"},
                             {"firmwareUrl", "http://fw.example/a.bin.gz"}};
    auto o = KSFirmwareObject::modelWithDictionary(answer);
    EXPECT_EQ(o.code(), 20000);
    EXPECT_EQ(o.firmwareCode(), "V-0.08.003");
    EXPECT_EQ(o.firmwareSize(), 28775);
    EXPECT_EQ(o.md5Code(), "bf413486e19ab51f9f335f2f3b2ea443");
    EXPECT_EQ(o.firmwareUrl(), "http://fw.example/a.bin.gz");
    EXPECT_FALSE(o.downloadedFileName());  // not the server's to send
    EXPECT_FALSE(o.save());

    // The same answer is now spoiled in three fields at once. A missing number reads as 0, but an
    // unusable text reads as absent, which callers can tell from an empty one.
    answer.erase("firmwareSize");
    answer["hardwareCode"] = 27;            // numbers become their text
    answer["firmwareMemo"] = {{"x", 1}};    // unusable values stay absent
    o = KSFirmwareObject::modelWithDictionary(answer);
    EXPECT_EQ(o.firmwareSize(), 0);
    EXPECT_EQ(o.hardwareCode(), "27");
    EXPECT_FALSE(o.firmwareMemo());

    // The answer to a non-20000 code reaches the caller as an empty dictionary.
    EXPECT_EQ(KSFirmwareObject::modelWithDictionary(nlohmann::json::object()), KSFirmwareObject());
    // An array is not a dictionary at all, and it too gives a blank record instead of an
    // exception.
    EXPECT_EQ(KSFirmwareObject::modelWithDictionary(nlohmann::json::array({1})), KSFirmwareObject());
}

TEST_F(KSFirmwareObjectTest, AllElevenValuesSurviveUserDefaultsAndANewProcess) {
    const std::string key = KSFirmwareObject::kServerFirmwareInfoKey;
    auto o = everyField();
    o.saveToUserDefaults(key);
    platform::UserDefaults::resetShared();  // read back from disk, as the next launch does
    auto back = KSFirmwareObject::fromUserDefaults(key);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, o);

    KSFirmwareObject blank;  // absent texts stay absent
    // The blank record goes under the key that still holds the full one, so this also shows that a
    // save replaces the old values and does not merge with them.
    blank.saveToUserDefaults(key);
    back = KSFirmwareObject::fromUserDefaults(key);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, blank);
    EXPECT_FALSE(back->firmwareCode());
}

TEST_F(KSFirmwareObjectTest, MissingOrMistypedKeysReadAsAbsent) {
    auto coder = everyField().encodeWithCoder();
    EXPECT_EQ(coder.size(), 11u);
    coder.erase("save");
    // Types are strict here, unlike in modelWithDictionary: the number 3 for firmwareCode reads as
    // absent, where the server's 27 for hardwareCode became the text "27".
    coder["firmwareSize"] = "big";
    coder["firmwareCode"] = 3;
    auto o = KSFirmwareObject::initWithCoder(coder);
    EXPECT_FALSE(o.save());
    EXPECT_EQ(o.firmwareSize(), 0);
    EXPECT_FALSE(o.firmwareCode());
    EXPECT_EQ(o.md5Code(), everyField().md5Code());
}

TEST_F(KSFirmwareObjectTest, AnUndecodableArchiveReadsAsNone) {
    const std::string key = "K27ABCN";
    // The rows get further one step at a time: no value, a value that is not data, data that is no
    // archive, half of a real archive, a whole archive of another class, and a whole archive of
    // the number 42. The last two decode as archives, so the reader must also check what was
    // archived.
    struct Case {
        const char* what;
        nlohmann::json stored;
    };
    const Case cases[] = {
        {"nothing", nullptr},
        {"not data", "a text"},
        {"foreign bytes", platform::UserDefaults::dataValue(platform::dataFromString("bplist00 garbage"))},
        {"a cut archive", platform::UserDefaults::dataValue([] {
             auto d = everyField().archivedData();
             d.resize(d.size() / 2);
             return d;
         }())},
        {"another object's archive",
         platform::UserDefaults::dataValue(platform::KeyedArchive::archive({{"class", "KSBLEDevice"}, {"values", {}}}))},
        {"an archive of a plain value", platform::UserDefaults::dataValue(platform::KeyedArchive::archive(42))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is planted directly, because saveToUserDefaults would write a proper archive
        // over the key.
        platform::UserDefaults::standard().setObject(key, c.stored);
        EXPECT_FALSE(KSFirmwareObject::fromUserDefaults(key));
    }
}

}  // namespace
