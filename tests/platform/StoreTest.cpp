/*
 * Drives the storage and system-service layer through its public calls: saved defaults, keyed
 * archives, notifications, localized strings, bundle data, date formats, Base64 and MD5. Most of
 * it works on process-wide objects, so the order inside a test matters: a file or a resource path
 * is put in place before the first call that reads it. The defaults tests either write through the
 * shared store and reopen it, or plant a `defaults.json` and watch how the store deals with it.
 * Damaged or foreign input is expected to give an empty result or a logged fallback, not an
 * exception.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/Home.h"
#include "platform/KeyedArchive.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/Md5.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;
using platform::UserDefaults;

class StoreTest : public testing_support::TestHome {};

// One value of each kind goes in, is written out, and is read back through a second instance, so
// the checks see what the file kept and not what memory still held.
TEST_F(StoreTest, UserDefaultsSurviveANewProcessWithTheirTypes) {
    auto& d = UserDefaults::standard();
    d.setString("s", "text");
    d.setBool("b", true);
    d.setInteger("i", 42);
    d.setDouble("f", 2.5);
    // 0 and 255 are here because JSON text cannot carry such bytes as they are: the store has to
    // encode the data and still know it as data on reading.
    d.setData("d", platform::Data{0, 1, 2, 255});
    d.setObject("o", {{"k", {1, 2}}});
    ASSERT_TRUE(d.synchronize());

    // The shared instance is dropped here, so `e` is fetched anew and `d` is not used from this
    // line on.
    UserDefaults::resetShared();  // what a new process would read
    auto& e = UserDefaults::standard();
    EXPECT_EQ(e.string("s"), "text");
    EXPECT_TRUE(e.boolValue("b"));
    EXPECT_EQ(e.integer("i"), 42);
    EXPECT_DOUBLE_EQ(e.doubleValue("f"), 2.5);
    EXPECT_EQ(e.data("d"), (platform::Data{0, 1, 2, 255}));
    EXPECT_EQ(e.object("o")["k"][1], 2);
    // A key that was not stored reads as the type's plain default: false for a flag, a null value
    // for an object.
    EXPECT_FALSE(e.boolValue("missing"));
    EXPECT_TRUE(e.object("missing").is_null());

    e.setObject("s", nullptr);  // null removes
    EXPECT_FALSE(e.contains("s"));
}

// The damaged file has to exist before `standard()` is first called, because the loading, and with
// it the logging, happens in that call.
TEST_F(StoreTest, CorruptDefaultsFileIsSetAsideAndTheStoreStartsEmpty) {
    std::string file = fs::path(platform::Home::preferences()) / "defaults.json";
    std::ofstream(file) << "{\"half\": ";
    std::string logged;
    platform::Log::setSink([&](std::string_view l) { logged += l; });
    auto& d = UserDefaults::standard();
    // The sink refers to the local `logged`, so it is taken out as soon as the load it listens to
    // is over.
    platform::Log::setSink(nullptr);
    EXPECT_FALSE(d.contains("half"));
    EXPECT_NE(logged.find("set aside"), std::string::npos);
    bool asideFound = false;
    // `rfind(prefix, 0) == 0` asks whether the name starts with the prefix; whatever follows it in
    // the name is left open.
    for (auto& e : fs::directory_iterator(platform::Home::preferences()))
        if (e.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0) asideFound = true;
    EXPECT_TRUE(asideFound);
    // After the damaged file is out of the way the store must still accept values and be able to
    // save them.
    d.setString("k", "v");
    EXPECT_TRUE(d.synchronize());
}

TEST_F(StoreTest, KeyedArchiveRoundTripsAndRejectsForeignBytes) {
    nlohmann::json obj = {{"md5", "abc"}, {"size", 12}, {"save", true}};
    auto data = platform::KeyedArchive::archive(obj);
    EXPECT_EQ(platform::KeyedArchive::unarchive(data), obj);
    EXPECT_FALSE(platform::KeyedArchive::unarchive({}).has_value());
    EXPECT_FALSE(platform::KeyedArchive::unarchive(platform::dataFromString("bplist00garbage")).has_value());
    // Only the end is cut, so the header still matches and the refusal has to come from reading
    // the body.
    data.erase(data.end() - 3, data.end());  // truncated archive
    EXPECT_FALSE(platform::KeyedArchive::unarchive(data).has_value());
}

// Owners and senders are known by address alone, which is why the owner variables need no value.
// `a` listens to any sender and goes 0, 5, 6, then stays at 6 once its owner is removed; `b`
// listens to `sender` only and goes 0, 1, 2.
TEST_F(StoreTest, NotificationCenterFiltersBySenderAndRemovesByOwner) {
    auto& nc = platform::NotificationCenter::defaultCenter();
    int a = 0, b = 0, sender = 0, other = 0;
    int ownerA, ownerB;
    nc.addObserver(&ownerA, "n", [&](const platform::Notification& n) { a += n.object.get<int>(); });
    nc.addObserver(&ownerB, "n", [&](const platform::Notification&) { ++b; }, &sender);
    nc.post("n", 5, &other);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
    nc.post("n", 1, &sender);
    EXPECT_EQ(b, 1);
    nc.removeObserver(&ownerA);
    nc.post("n", 1, &sender);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 2);
}

// Relies on observers being called in the order they were added: `first` removes `second` while
// the post is still under way. A post that walked a copy of the list without checking again would
// leave `calls` at 1.
TEST_F(StoreTest, ObserverRemovedDuringPostIsNotCalled) {
    auto& nc = platform::NotificationCenter::defaultCenter();
    int first, second;
    int calls = 0;
    nc.addObserver(&first, "n", [&](const platform::Notification&) { nc.removeObserver(&second); });
    nc.addObserver(&second, "n", [&](const platform::Notification&) { ++calls; });
    nc.post("n");
    EXPECT_EQ(calls, 0);
}

TEST_F(StoreTest, LocalizedStringsPickTheTableAndFallBack) {
    using platform::Localization;
    // The region is ignored, so ko-KR uses ko. Both Chinese scripts share the zh-Hans table, and a
    // language without a table, such as ja, gets English.
    struct Case {
        const char* lang;
        const char* table;
    } cases[] = {{"zh-Hans", "zh-Hans"}, {"zh-Hant-TW", "zh-Hans"}, {"ko-KR", "ko"}, {"en-GB", "en"}, {"ja", "en"}};
    for (auto& c : cases) EXPECT_EQ(Localization::tableForLanguage(c.lang), c.table) << c.lang;
    Localization::setPreferredLanguages({"ko-KR"});
    EXPECT_EQ(Localization::string("app_confirm"), "확인");
    Localization::setPreferredLanguages({"en"});
    EXPECT_EQ(Localization::string("app_confirm"), "OK");
    EXPECT_EQ(Localization::string("no_such_key_anywhere"), "no_such_key_anywhere");
    // Each table is asked directly, since `string()` would hide a missing entry behind its
    // fallback.
    for (const char* table : {"en", "zh-Hans", "ko"})
        EXPECT_TRUE(Localization::hasKey("app_cancel", table)) << table;
}

TEST_F(StoreTest, BundleInfoHasTheBuildVersion) {
    EXPECT_FALSE(platform::Bundle::buildVersion().empty());
    EXPECT_FALSE(platform::Bundle::identifier().empty());
}

TEST_F(StoreTest, DateFormatterUsesTheTwelveHourClockForLowerCaseH) {
    // Both formatters are fixed to UTC, so the hour changes only through the pattern: 13 read with
    // HH is written as 01 with hh.
    platform::DateFormatter f("yyyy-MM-dd-hh-mm-ss", "en_US", "UTC");
    auto t = platform::DateFormatter("yyyy-MM-dd HH:mm:ss", "en_US", "UTC").parse("2026-03-04 13:05:07");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(f.format(*t), "2026-03-04-01-05-07");
    EXPECT_FALSE(f.parse("not a date").has_value());
}

TEST(DataTest, Base64AndMd5) {
    EXPECT_EQ(platform::base64Encode(platform::dataFromString("")), "");
    EXPECT_EQ(platform::base64Encode(platform::dataFromString("f")), "Zg==");
    // Four bytes make one full group of three and one byte left over, hence `Zm9v` and then
    // `Yg==`; the six bytes of the next line fill two groups and need no padding.
    EXPECT_EQ(platform::base64Encode(platform::dataFromString("foob")), "Zm9vYg==");
    EXPECT_EQ(platform::base64Encode(platform::dataFromString("foobar")), "Zm9vYmFy");
    EXPECT_EQ(platform::base64Decode("Zm9vYg=="), platform::dataFromString("foob"));
    // Padding may stand only at the end, and the length must be a multiple of four; this text
    // breaks the first rule and the next one the second.
    EXPECT_FALSE(platform::base64Decode("Zm9=Yg==").has_value());
    EXPECT_FALSE(platform::base64Decode("Zm9").has_value());
    EXPECT_EQ(platform::md5Hex(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(platform::md5Hex(std::string_view("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

// Fed piece by piece, the digest is that of the whole; after a digest the next one starts afresh.
TEST(DataTest, Md5FedInPiecesDigestsTheWhole) {
    // 3007 bytes are fed as 1000, 1000, 1000 and 7. MD5 works on blocks of 64 bytes, and 1000 is
    // 15 blocks and 40 bytes, so pieces end inside a block and the rest must be carried over.
    std::string bytes(3 * 1000 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 7);
    platform::Md5 digest;
    for (std::size_t at = 0; at < bytes.size(); at += 1000)
        digest.update(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
    EXPECT_EQ(digest.hexDigest(), platform::md5Hex(std::string_view(bytes)));
    // The digest above ended that run, so with nothing fed since, this one is the digest of no
    // bytes.
    EXPECT_EQ(digest.hexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
    digest.update("abc", 3);
    EXPECT_EQ(digest.hexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

// Archives come from files and the store: a damaged or hostile one is refused, never followed
// into a crash (deep nesting, sizes far beyond the data, tags we never write).
TEST_F(StoreTest, KeyedArchiveRefusesHostileArchives) {
    // Puts a matching header before the body, so that a refusal is due to the body and not to the
    // header.
    auto withMagic = [](platform::Data body) {
        platform::Data d = platform::dataFromString("DCKA\x01");
        d.insert(d.end(), body.begin(), body.end());
        return d;
    };
    platform::Data deep(100000, 0x81);  // arrays of one element, nested 100000 deep
    deep.push_back(0x01);
    EXPECT_FALSE(platform::KeyedArchive::unarchive(withMagic(deep)).has_value());
    EXPECT_FALSE(platform::KeyedArchive::unarchive(withMagic({0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})));
    EXPECT_FALSE(platform::KeyedArchive::unarchive(withMagic({0x7b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})));
    EXPECT_FALSE(platform::KeyedArchive::unarchive(withMagic({0xc1, 0x01})));  // a tagged value
    EXPECT_FALSE(platform::KeyedArchive::unarchive(withMagic({0x01, 0x02})));  // bytes after the value

    // The other side of the nesting limit: 100 levels are still accepted and come back equal, so a
    // limit set too low fails here.
    nlohmann::json nested = 1;
    for (int i = 0; i < 100; ++i) nested = nlohmann::json::array({nested});
    EXPECT_EQ(platform::KeyedArchive::unarchive(platform::KeyedArchive::archive(nested)), nested);
}

// The text is valid JSON, so it is the kind of the top value that is refused, not the syntax. The
// file must be gone from its old place afterwards, not merely copied.
TEST_F(StoreTest, DefaultsFileThatIsJsonButNotAnObjectIsSetAside) {
    std::string file = fs::path(platform::Home::preferences()) / "defaults.json";
    std::ofstream(file) << "[1, 2, 3]";
    std::string logged;
    platform::Log::setSink([&](std::string_view l) { logged += l; });
    EXPECT_FALSE(UserDefaults::standard().contains("0"));
    EXPECT_NE(logged.find("defaults.json"), std::string::npos) << logged;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(StoreTest, TextValuesOfTheStoreReadAsThePhoneReadsThem) {
    auto& d = UserDefaults::standard();
    d.setString("yes", "YES");
    // The leading blank is skipped and reading stops at the first letter, which leaves 12.
    d.setString("num", " 12abc");
    d.setDouble("huge", 1e300);
    EXPECT_TRUE(d.boolValue("yes"));
    EXPECT_EQ(d.integer("num"), 12);
    EXPECT_DOUBLE_EQ(d.doubleValue("num"), 12.0);
    EXPECT_EQ(d.integer("huge"), INT64_MAX);  // saturates instead of overflowing
}

TEST_F(StoreTest, TimeZoneIdsThatNameNoZoneAreRefused) {
    ASSERT_TRUE(platform::TimeZone::setDefault("Asia/Seoul"));
    EXPECT_FALSE(platform::TimeZone::setDefault("Mars/Olympus"));
    // A refused id must leave the earlier default in place, and the formatter checks below depend
    // on that.
    EXPECT_EQ(platform::TimeZone::defaultId(), "Asia/Seoul");
    EXPECT_TRUE(platform::TimeZone::isKnown("GMT+08:00"));
    EXPECT_FALSE(platform::TimeZone::isKnown(""));
    // A formatter given an unknown zone stays in the default zone rather than GMT.
    auto noon = platform::DateFormatter("yyyy-MM-dd HH:mm", "en_US", "UTC").parse("2026-03-04 03:00");
    ASSERT_TRUE(noon);
    // 03:00 UTC is 12:00 in Seoul (+9) and 11:00 in Shanghai (+8); a formatter that fell back to
    // GMT would print 03:00.
    EXPECT_EQ(platform::DateFormatter("HH:mm", "en_US", "Mars/Olympus").format(*noon), "12:00");
    EXPECT_EQ(platform::DateFormatter("HH:mm", "en_US").format(*noon), "12:00");
    EXPECT_EQ(platform::DateFormatter("HH:mm", "en_US", "Asia/Shanghai").format(*noon), "11:00");
}

// A key missing from a language's table falls back to English, then to the key itself.
TEST_F(StoreTest, LocalizationFallsBackToEnglishThenTheKey) {
    std::string bundle = testing_support::makeTempDir("dashcam-bundle");
    for (const char* lang : {"en", "ko", "zh-Hans"}) fs::create_directories(fs::path(bundle) / "strings" / lang);
    // The English strings are spread over two files to show that the files of a language's
    // directory are merged into one table.
    std::ofstream(fs::path(bundle) / "strings/en/a.json") << R"({"only_en": "English", "both": "Both"})";
    std::ofstream(fs::path(bundle) / "strings/en/b.json") << R"({"second_file": "Merged"})";
    std::ofstream(fs::path(bundle) / "strings/ko/a.json") << R"({"both": "둘 다"})";
    std::ofstream(fs::path(bundle) / "strings/zh-Hans/a.json") << "{broken";
    platform::Bundle::setResourcesPath(bundle);
    using platform::Localization;
    // The language is named in the call, so the result does not depend on the preferred languages.
    EXPECT_EQ(Localization::string("both", "ko"), "둘 다");
    EXPECT_EQ(Localization::string("only_en", "ko"), "English");
    EXPECT_EQ(Localization::string("second_file", "en"), "Merged");
    EXPECT_EQ(Localization::string("both", "zh-Hans"), "Both");  // an unreadable table falls back whole
    EXPECT_EQ(Localization::string("nowhere", "ko"), "nowhere");
    // The bundle is pointed away from the temporary directory before that directory is deleted.
    platform::Bundle::setResourcesPath("");
    fs::remove_all(bundle);
}
