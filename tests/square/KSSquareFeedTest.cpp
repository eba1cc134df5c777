// The square's records and offline copies: well-formed answers, and a table of odd ones (nulls,
// numbers as text, lists that are not lists) that must read soundly and store a copy that
// always reads back to the same records.
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "square/KSCarouselObject.h"
#include "square/KSLatestObject.h"
#include "square/KSRecommendObject.h"
#include "square/KSSquareFeed.h"
#include "support/TestHome.h"

using nlohmann::json;

namespace {

// Puts hand-written JSON answers through the three list readers of KSSquareFeed and checks the
// records that come out, then stores the same answers and reads them back. The readers take the
// whole answer and pick out their own list, so one answer serves all three. The stored copy passes
// through UserDefaults, whose shared instance is dropped between writing and reading so that the
// value has to come from what was saved.
class KSSquareFeedTest : public testing_support::TestHome {};

TEST_F(KSSquareFeedTest, ReadsTheThreeListsInAnswerOrder) {
    json answer = json::parse(R"({"code":20000,
      "indexCarouselData":[{"author":"A","type":"2","url":"http://x/v.mp4","thumbnailUrl":"http://x/b.jpg","name":"B1","shareUrl":"http://x/s"},
                           {"type":3,"url":"http://x/page"}],
      "typeInfoData":[{"typePic":"p","typeName":"City","videoAuthor":"a","typeId":7,"shareUrl":"s","videoName":"n"}],
      "videoInfoData":[{"videoUrl":"u","videoName":"Clip","videoId":42,"updatedTime":1497503600.5,"createdTime":1497503000}]})");
    auto banners = KSSquareFeed::carousels(answer);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[0].name(), "B1");
    EXPECT_EQ(banners[0].typeValue(), 2);
    EXPECT_EQ(banners[1].type(), "3");  // a number for a text becomes its decimal text
    EXPECT_EQ(banners[1].typeValue(), 3);
    // A missing entry reads as no value, which differs from an empty text.
    EXPECT_FALSE(banners[1].shareUrl());
    auto types = KSSquareFeed::recommends(answer);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].typeId(), 7);
    EXPECT_EQ(types[0].typeName(), "City");
    auto videos = KSSquareFeed::latests(answer);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].videoId(), 42);
    EXPECT_DOUBLE_EQ(videos[0].updatedSeconds(), 1497503600.5);
    // The fraction must survive the change to a time point: 1497503600.5 s is 1497503600500 ms,
    // while whole seconds would end in 000.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(videos[0].updatedTime().time_since_epoch()).count(),
              1497503600500);
}

// One row of the table: an answer, the number of records each reader must find in it, and a closer
// look at those records. Rows that need no closer look leave check empty, and the loop tests for
// that before calling it.
struct OddCase {
    const char* name;
    const char* answer;
    std::size_t banners, types, videos;
    std::function<void(const std::vector<KSCarouselObject>&, const std::vector<KSRecommendObject>&,
                       const std::vector<KSLatestObject>&)>
        check;
};

TEST_F(KSSquareFeedTest, OddAnswersReadSoundlyAndTheirCopiesReadBackTheSame) {
    const std::vector<OddCase> cases = {
        {"null lists", R"({"code":20000,"indexCarouselData":null,"typeInfoData":null,"videoInfoData":null})", 0, 0, 0, {}},
        {"lists that are not lists", R"({"indexCarouselData":{"type":"2"},"typeInfoData":"x","videoInfoData":5})", 0, 0, 0, {}},
        {"null and odd elements skipped",
         R"({"indexCarouselData":[null,{"type":"2"},3,"s",[1],{"type":"3"}],"videoInfoData":[null,null,{"videoName":"v"}]})", 2, 0, 1,
         [](auto& b, auto&, auto& v) {
             // Six elements went in and the two objects came out, in their order, so the type 3
             // banner moves up from place 5 to place 1.
             EXPECT_EQ(b[0].typeValue(), 2);
             EXPECT_EQ(b[1].typeValue(), 3);
             EXPECT_EQ(v[0].videoName(), "v");
         }},
        {"null entries are missing",
         R"({"typeInfoData":[{"typeId":null,"typeName":null}],"videoInfoData":[{"updatedTime":null,"videoId":null,"videoName":null}]})",
         0, 1, 1,
         [](auto&, auto& t, auto& v) {
             // An object whose entries are all null still counts as a record: its numbers read as
             // 0 and its texts as no value.
             EXPECT_EQ(t[0].typeId(), 0);
             EXPECT_FALSE(t[0].typeName());
             EXPECT_EQ(v[0].updatedSeconds(), 0);
             EXPECT_EQ(v[0].updatedTime(), platform::SystemTime{});
             EXPECT_FALSE(v[0].videoName());
         }},
        {"numbers as text", R"({"typeInfoData":[{"typeId":"7"}],"videoInfoData":[{"updatedTime":"1497503600","videoId":"12"}]})", 0, 1, 1,
         [](auto&, auto& t, auto& v) {
             EXPECT_EQ(t[0].typeId(), 7);
             EXPECT_EQ(v[0].updatedSeconds(), 1497503600);
             EXPECT_EQ(v[0].videoId(), 12);
         }},
        {"missing updatedTime is 1970", R"({"videoInfoData":[{"videoName":"v"}]})", 0, 0, 1,
         [](auto&, auto&, auto& v) { EXPECT_EQ(v[0].updatedTime(), platform::SystemTime{}); }},
        {"objects and huge numbers for fields",
         R"({"typeInfoData":[{"typeId":1e300,"typeName":{"a":1},"typePic":[1]}],"videoInfoData":[{"updatedTime":1e300,"videoId":18446744073709551615}]})",
         0, 1, 1,
         [](auto&, auto& t, auto& v) {
             // Numbers too big for the field stop at its limit. 1e300 and 18446744073709551615,
             // which is 2^64 - 1, both become 9223372036854775807.
             EXPECT_EQ(t[0].typeId(), std::numeric_limits<std::int64_t>::max());
             // An object where a text belongs reads as missing, not as its JSON text.
             EXPECT_FALSE(t[0].typeName());
             EXPECT_EQ(v[0].videoId(), std::numeric_limits<std::int64_t>::max());
             (void)v[0].updatedTime();  // held at the clock's end, no overflow
         }},
        {"other code with data", R"({"code":20001,"videoInfoData":[{"videoName":"v"}]})", 0, 0, 1, {}},
        {"not an object", R"([{"videoName":"v"}])", 0, 0, 0, {}},
        {"empty", "{}", 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = json::parse(c.answer);
        auto b = KSSquareFeed::carousels(answer);
        auto t = KSSquareFeed::recommends(answer);
        auto v = KSSquareFeed::latests(answer);
        EXPECT_EQ(b.size(), c.banners);
        EXPECT_EQ(t.size(), c.types);
        EXPECT_EQ(v.size(), c.videos);
        // A failed EXPECT does not end the test, and the checks index into the lists, so they run
        // only when the counts are right.
        if (c.check && b.size() == c.banners && t.size() == c.types && v.size() == c.videos) c.check(b, t, v);

        // The whole answer goes under one key, which is why all three lists can be read back from
        // it below. Each row overwrites the copy of the row before.
        KSSquareFeed::storeAnswer(KSSquareFeed::kLatestDataKey, answer);
        platform::UserDefaults::resetShared();  // as a new launch reads it
        auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kLatestDataKey);
        ASSERT_TRUE(stored);
        // This searches the dumped text, so a new row must not have the word null inside one of
        // its strings.
        EXPECT_EQ(stored->dump().find("null"), std::string::npos) << stored->dump();
        EXPECT_EQ(KSSquareFeed::carousels(*stored), b);
        EXPECT_EQ(KSSquareFeed::recommends(*stored), t);
        EXPECT_EQ(KSSquareFeed::latests(*stored), v);
    }
}

TEST_F(KSSquareFeedTest, NoCopyUntilOneIsStoredAndAnEmptyAnswerStoresAnEmptyDictionary) {
    // No copy and an empty copy are different results: first there is no value at all, and after
    // storing {} there is a value that equals an empty object.
    EXPECT_FALSE(KSSquareFeed::storedAnswer(KSSquareFeed::kRecommendDataKey));
    KSSquareFeed::storeAnswer(KSSquareFeed::kRecommendDataKey, json::object());
    platform::UserDefaults::resetShared();
    auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kRecommendDataKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, json::object());
}

}  // namespace
