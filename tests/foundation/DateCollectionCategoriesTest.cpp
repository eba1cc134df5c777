/*
 * Exercises the date, dictionary, array and URL helpers directly with small literal inputs and
 * exact expected results. The date tests rest on one shared setting, the default time zone, which
 * their fixture sets before each test so that wall-clock expectations hold on any machine. The
 * collection tests work on plain JSON values and mostly pin down what a lookup answers when the
 * value is missing or of another type: an empty form of the asked type, not an error. Array
 * searches are checked with the same id-as-text comparison as the dictionary helper.
 */
#include "FoundationTest.h"
#include "foundation/NSArrayYYAdditions.h"
#include "foundation/NSDateAddition.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "foundation/NSURLYYAdditions.h"
#include "platform/Locale.h"

using nlohmann::json;
using namespace std::chrono_literals;

class DateCategoriesTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // Seoul is nine hours ahead of UTC and has no daylight saving in the years used here, so
        // each local time below names exactly one instant.
        ASSERT_TRUE(platform::TimeZone::setDefault("Asia/Seoul"));
    }
    // Dereferences the calendar's answer unchecked, so the parts must name a real date and time.
    static NSDateAddition::Date local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        platform::Calendar::Components c;
        c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
        return *platform::Calendar::date(c);
    }
    static std::string shown(NSDateAddition::Date t) {
        return NSDateAddition::convertDateToStringWithFormat(t, "yyyy-MM-dd HH:mm:ss");
    }
};

TEST_F(DateCategoriesTest, ServerTimesAreWholeSecondsInMilliseconds) {
    using namespace NSDateAddition;
    // 1900 ms is one whole second and a rest; the rest is dropped, not rounded up, which gives
    // "1000" and not "2000".
    EXPECT_EQ(convertToServerInterval(Date(1900ms)), "1000");
    EXPECT_EQ(convertToServerInterval(Date(1700000000123ms)), "1700000000000");
    // Reading keeps the milliseconds that writing drops, so a date sent out and read back can come
    // out up to 999 ms earlier.
    EXPECT_EQ(dateWithServerInterval("1700000000123"), Date(1700000000123ms));
    EXPECT_EQ(dateWithServerInterval("junk"), Date());
    // The fraction of a millisecond is cut off. The number reader doesn't parse text: the same
    // value as a string gives the epoch date.
    EXPECT_EQ(dateWithServerIntervalInNumber(1700000000123.9), Date(1700000000123ms));
    EXPECT_EQ(dateWithServerIntervalInNumber("1700000000123"), Date());
    // Numbers too large for the clock are held at the latest (earliest) date it counts, not
    // overflowed into some other date.
    const Date latest{std::chrono::microseconds(9'000'000'000'000'000)};
    // The limit is 9e15 microseconds, or 9e18 nanoseconds, which still fits a signed 64-bit count
    // (about 9.22e18) on a clock that ticks in nanoseconds.
    EXPECT_EQ(dateWithServerIntervalInNumber(1e300), latest);
    EXPECT_EQ(dateWithServerIntervalInNumber(-1e300), Date(-latest.time_since_epoch()));
    EXPECT_EQ(dateWithServerInterval("1e300"), latest);
}

TEST_F(DateCategoriesTest, TimeStringsParseAndFormatInTheLocalZone) {
    using namespace NSDateAddition;
    EXPECT_EQ(convertFromTimeString("20260304T130507"), "2026-03-04 13:05:07");
    EXPECT_EQ(dateFromTimeString("20260304T130507"), local(2026, 3, 4, 13, 5, 7));
    EXPECT_FALSE(convertFromTimeString("2026-03-04 13:05"));
    EXPECT_FALSE(dateFromTimeString(""));
    EXPECT_EQ(convertStringToDate("2026/03/04 01:02", "yyyy/MM/dd HH:mm"), local(2026, 3, 4, 1, 2));
    EXPECT_FALSE(convertStringToDate("tomorrow", "yyyy/MM/dd"));
    // The shown pattern has the week-based year: the last days of December can belong to the next.
    EXPECT_EQ(convertDateToStringWithFormat(local(2025, 12, 30), "YYYY-MM-dd"), "2026-12-30");
    // 2025-12-30 falls in the week that holds 1 January 2026, hence 2026 above; the lower-case
    // pattern takes the calendar year and stays at 2025.
    EXPECT_EQ(convertDateToStringWithFormat(local(2025, 12, 30), "yyyy-MM-dd"), "2025-12-30");
}

TEST_F(DateCategoriesTest, CalendarSteps) {
    using namespace NSDateAddition;
    // The 31st is a telling start: February 2024 has no such day, so a step back that kept the day
    // number would miss the month's first.
    auto t = local(2024, 3, 31, 15, 20, 10);
    EXPECT_EQ(shown(cc_dateByMovingToBeginningOfDay(t)), "2024-03-31 00:00:00");
    EXPECT_EQ(shown(cc_dateByMovingToEndOfDay(t)), "2024-03-31 23:59:59");
    EXPECT_EQ(shown(cc_dateByMovingToFirstDayOfTheMonth(t)), "2024-03-01 00:00:00");
    EXPECT_EQ(shown(cc_dateByMovingToFirstDayOfThePreviousMonth(t)), "2024-02-01 00:00:00");
    EXPECT_EQ(shown(cc_dateByMovingToFirstDayOfTheFollowingMonth(local(2024, 12, 31))), "2025-01-01 00:00:00");
    EXPECT_EQ(cc_numberOfDaysInMonth(local(2024, 2, 10)), 29u);
    EXPECT_EQ(cc_numberOfDaysInMonth(local(2023, 2, 10)), 28u);
    auto c = cc_componentsForMonthDayAndYear(t);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 31);
    // The time of day is left out of the components: t is at 15:20:10, yet the hour reads 0.
    EXPECT_EQ(c.hour, 0);
    // 2024-03-31 is a Sunday: first day of the week in the US, the seventh in Germany.
    EXPECT_EQ(cc_weekday(t), 1u);
    // The same date now counts from Monday, so the weekday number depends on the current locale as
    // well as on the date.
    platform::Locale::setCurrent("de_DE");
    EXPECT_EQ(cc_weekday(t), 7u);
}

class CollectionCategoriesTest : public FoundationTest {};

TEST_F(CollectionCategoriesTest, StringAndArrayForKeyAnswerTheAskedType) {
    json d = {{"s", "text"}, {"i", 5},      {"f", 2.5},         {"b", true},  {"n", nullptr},
              {"o", {{"k", 1}}}, {"a", {1, 2}}, {"big", 1e20}};
    // Text is given for strings, numbers and booleans, with true as "1". An array comes back as it
    // is, while a string or an object is wrapped as the single element of a new one; numbers and
    // booleans are not wrapped.
    struct Case {
        const char* key;
        std::string text;
        json array;
    } cases[] = {
        {"s", "text", {"text"}},      {"i", "5", json::array()},   {"f", "2.5", json::array()},
        {"b", "1", json::array()},    {"n", "", json::array()},    {"o", "", json::array({{{"k", 1}}})},
        {"a", "", {1, 2}},            {"missing", "", json::array()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSDictionaryYYAdditions::stringForKey(d, c.key), c.text) << c.key;
        EXPECT_EQ(NSDictionaryYYAdditions::arrayForKey(d, c.key), c.array) << c.key;
    }
    EXPECT_EQ(NSDictionaryYYAdditions::stringForKey(json::array({1}), "s"), "");  // not a dictionary
    // The ids are compared as text, so the number 7 equals the string "7". Two dictionaries that
    // both lack the key also count as equal, whatever else they hold.
    EXPECT_TRUE(NSDictionaryYYAdditions::isEqualToCompareDictionary({{"id", 7}}, {{"id", "7"}}, "id"));
    EXPECT_TRUE(NSDictionaryYYAdditions::isEqualToCompareDictionary({{"a", 1}}, {{"b", 2}}, "id"));
    EXPECT_FALSE(NSDictionaryYYAdditions::isEqualToCompareDictionary({{"id", 7}}, {{"id", 8}}, "id"));
}

TEST_F(CollectionCategoriesTest, JsonTextOrItsEmptyForm) {
    json d = {{"code", 20000}, {"url", "http://x/y"}};
    EXPECT_EQ(NSDictionaryYYAdditions::jsonStringWithPrettyPrint(d, false), R"({"code":20000,"url":"http://x/y"})");
    EXPECT_EQ(json::parse(NSDictionaryYYAdditions::jsonStringWithPrettyPrint(d, true)), d);
    EXPECT_NE(NSDictionaryYYAdditions::jsonStringWithPrettyPrint(d, true).find('\n'), std::string::npos);
    // A lone 0xff byte is not valid UTF-8, which the JSON library refuses to write. NaN is
    // different: the library would write it as null, so the "{}" expected next has to come from
    // the helper.
    EXPECT_EQ(NSDictionaryYYAdditions::jsonStringWithPrettyPrint({{"bad", "\xff"}}, false), "{}");
    EXPECT_EQ(NSDictionaryYYAdditions::jsonStringWithPrettyPrint({{"nan", NAN}}, false), "{}");
    EXPECT_EQ(NSDictionaryYYAdditions::jsonStringWithPrettyPrint(json::array(), false), "{}");
    EXPECT_EQ(NSArrayYYAdditions::jsonStringWithPrettyPrint({1, "a"}, false), R"([1,"a"])");
    EXPECT_EQ(NSArrayYYAdditions::jsonStringWithPrettyPrint({INFINITY}, false), "[]");
}

TEST_F(CollectionCategoriesTest, ArrayLookupsAndSearches) {
    json a = {"zero", 1, {{"id", "7"}, {"name", "a"}}, json::array({1}), "tail"};
    EXPECT_EQ(NSArrayYYAdditions::stringAtIndex(a, 0), "zero");
    EXPECT_EQ(NSArrayYYAdditions::stringAtIndex(a, 1), "1");
    EXPECT_EQ(NSArrayYYAdditions::stringAtIndex(a, 5), "");
    EXPECT_EQ(NSArrayYYAdditions::arrayAtIndex(a, 0), json::array({"zero"}));
    EXPECT_EQ(NSArrayYYAdditions::arrayAtIndex(a, 3), json::array({1}));
    EXPECT_EQ(NSArrayYYAdditions::arrayAtIndex(a, 99), json::array());  // past the end
    // The string and the number ahead of the match are passed over but still counted, so the index
    // is a position in the whole array.
    EXPECT_EQ(NSArrayYYAdditions::indexOfCompareDictionary(a, {{"id", 7}}, "id"), 2u);
    EXPECT_TRUE(NSArrayYYAdditions::containsCompareDictionary(a, {{"id", 7}}, "id"));
    EXPECT_EQ(NSArrayYYAdditions::dictionaryOfCompareDictionary(a, {{"id", 7}}, "id")["name"], "a");
    EXPECT_EQ(NSArrayYYAdditions::indexOfCompareDictionary(a, {{"id", 8}}, "id"), NSArrayYYAdditions::NSNotFound);
    EXPECT_TRUE(NSArrayYYAdditions::dictionaryOfCompareDictionary(a, {{"id", 8}}, "id").is_null());
    EXPECT_FALSE(NSArrayYYAdditions::containsCompareDictionary(json::object(), {{"id", 7}}, "id"));
}

TEST_F(CollectionCategoriesTest, SortsDescendingByEachKeyInTurn) {
    json files = json::parse(R"([
        {"day": 1, "time": "0900", "n": "a"}, {"day": 2, "time": "0800", "n": "b"},
        {"day": 1, "time": "1000", "n": "c"}, {"time": "2300", "n": "d"},
        {"day": 2, "time": "0800", "n": "e"}, {"day": 2, "time": "1200", "n": "f"}])");
    // Day 2 comes first: f at 1200, then b and e, tied at 0800 and left in input order. Day 1
    // follows with c at 1000 before a at 0900, and d, which has no day, ends the list despite its
    // late time.
    auto sorted = NSArrayYYAdditions::sortedArrayUsingCondition(files, {"day", "time"});
    std::string order;
    for (const auto& f : sorted) order += f["n"].get<std::string>();
    EXPECT_EQ(order, "fbecad");  // equal keys keep their order; a missing key comes last
    json nested = json::parse(R"([{"m": {"size": 1}}, {"m": {"size": 3}}, {"m": {"size": 2}}])");
    // A dot in the key steps into the nested object.
    auto bySize = NSArrayYYAdditions::sortedArrayUsingCondition(nested, {"m.size"});
    EXPECT_EQ(bySize[0]["m"]["size"], 3);
    EXPECT_EQ(bySize[2]["m"]["size"], 1);
}

TEST_F(CollectionCategoriesTest, QueryDictionary) {
    // The later a=3 replaces a=1. Left out are c, which has no equals sign, d, which has two, and
    // f, whose percent escape is malformed; the fragment is not read as part of the query.
    auto q = NSURLYYAdditions::queryDictionary("http://h/p?a=1&b=2&a=3&c&d=1=2&e=%E8%A1%8C&f=%zz#frag=9");
    ASSERT_TRUE(q);
    EXPECT_EQ(*q, json::parse(R"({"a":"3","b":"2","e":"\u884c"})"));
    EXPECT_FALSE(NSURLYYAdditions::queryDictionary("http://h/p"));
    // A question mark after the # belongs to the fragment, so there is no query here. A bare
    // question mark, as below, is a query with nothing in it and gives an empty object instead.
    EXPECT_FALSE(NSURLYYAdditions::queryDictionary("http://h/p#x?y=1"));
    EXPECT_EQ(NSURLYYAdditions::queryDictionary("http://h/p?"), json::object());
}
