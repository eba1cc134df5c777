/*
 * Checks the text helpers with literal inputs and expected results: numbers and flags read from
 * text, Unicode lengths and encodings, regular expressions, percent escapes, and splitting and
 * comparing strings. The tests need no fixture and share no state, so they can run in any order.
 * Many rows are edge cases, such as empty text, cut-off sequences and numbers too large for their
 * type, and together they fix when a helper clamps, repairs or refuses its input.
 */
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/PercentEncoding.h"
#include "platform/Regex.h"
#include "platform/Strings.h"
#include "platform/TextValue.h"
#include "platform/Unicode.h"

using platform::TextValue;
using platform::Unicode;

// Leading blanks and a sign are accepted, then the longest number at the front counts and the rest
// is ignored. The integer stops at the point or exponent, so "+0.5e1x" is 0 as an integer but 5 as
// a double, and "1e999" is 1 but infinity. Too large integers clamp. A flag is true for a leading
// Y or T or a nonzero whole part, so "0.08" is false.
TEST(TextValueTest, LeadingNumbersAndFlags) {
    struct Case {
        const char* text;
        std::int32_t i;
        double d;
        bool b;
    } cases[] = {
        {"42", 42, 42, true},           {"  -7abc", -7, -7, true},    {"3.75", 3, 3.75, true},
        {"+0.5e1x", 0, 5, false},       {"abc", 0, 0, false},          {"", 0, 0, false},
        {"YES", 0, 0, true},            {"true", 0, 0, true},          {"no", 0, 0, false},
        {"007", 7, 7, true},            {"0.08", 0, 0.08, false},      {"99999999999", 2147483647, 99999999999.0, true},
        {".5", 0, 0.5, false},          {"1e999", 1, INFINITY, true},  {"inf", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextValue::intValue(c.text), c.i) << c.text;
        // Compared exactly: the parsed value must be the same double the compiler makes of the
        // literal.
        EXPECT_EQ(TextValue::doubleValue(c.text), c.d) << c.text;
        EXPECT_EQ(TextValue::boolValue(c.text), c.b) << c.text;
    }
    EXPECT_EQ(TextValue::longLongValue("-99999999999999999999"), INT64_MIN);
    EXPECT_FLOAT_EQ(TextValue::floatValue("2"), 2.0f);
}

TEST(UnicodeTest, Utf16LengthsAndCharacterBoundaries) {
    // The characters start at bytes 0, 1, 3, 6 and 10, and at UTF-16 units 0, 1, 2, 3 and 5. Unit
    // 3 is therefore byte 6, and an index past the end gives the size, 11.
    const std::string text = "a\u00e9\u884c\U0001F600z";  // 1+2+3+4+1 bytes; 1+1+1+2+1 units
    EXPECT_EQ(Unicode::utf16Length(text), 6u);
    EXPECT_EQ(Unicode::byteOffsetOfUtf16Index(text, 0), 0u);
    EXPECT_EQ(Unicode::byteOffsetOfUtf16Index(text, 3), 6u);
    EXPECT_EQ(Unicode::byteOffsetOfUtf16Index(text, 4), 10u);  // inside the pair: after it
    EXPECT_EQ(Unicode::byteOffsetOfUtf16Index(text, 5), 10u);
    EXPECT_EQ(Unicode::byteOffsetOfUtf16Index(text, 99), text.size());
    EXPECT_EQ(Unicode::fromUtf16(Unicode::toUtf16(text)), text);
    // The literal is in two parts because a hex escape takes all hex digits that follow, and `a`
    // is one.
    EXPECT_EQ(Unicode::fromUtf16(u"\xD83D" u"a"), "\uFFFDa");  // an unpaired surrogate
    // This byte opens a two-byte sequence whose second byte is absent.
    EXPECT_FALSE(Unicode::isValidUtf8("\xC3"));
    EXPECT_FALSE(Unicode::isValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_EQ(Unicode::utf16Length("\xFF\xFE"), 2u);     // each bad byte counts one
}

TEST(UnicodeTest, ComposedCharactersWhitespaceAndCase) {
    // Three units as a reader sees them: a letter with its accent, two regional indicators making
    // one flag, and a digit with its keycap mark. `\U` takes exactly eight digits, so the `1`
    // after the flag is a character of its own.
    auto seqs = Unicode::composedCharacters("e\u0301\U0001F1F0\U0001F1F71\u20e3");
    ASSERT_EQ(seqs.size(), 3u);
    EXPECT_EQ(seqs[0], "e\u0301");
    EXPECT_EQ(seqs[1], "\U0001F1F0\U0001F1F7");
    EXPECT_EQ(seqs[2], "1\u20e3");
    EXPECT_TRUE(Unicode::composedCharacters("").empty());
    EXPECT_EQ(Unicode::trimmingWhitespaceAndNewlines("\u2028 x y \u0085"), "x y");
    EXPECT_TRUE(Unicode::isBlank(0x3000));
    // A newline is not blank here, although the trimming above removes line breaks too.
    EXPECT_FALSE(Unicode::isBlank('\n'));
    EXPECT_EQ(Unicode::lowercased("ZH-Hant-TW"), "zh-hant-tw");
}

TEST(UnicodeTest, EncodingsRefuseWhatTheyCannotHold) {
    EXPECT_EQ(Unicode::encode("\u884c", "GBK"), "\xD0\xD0");
    EXPECT_EQ(Unicode::encode("caf\u00e9", "ISO-8859-1"), "caf\xE9");
    // A character the encoding lacks makes the whole call fail; no substitute such as `?` is put
    // in.
    EXPECT_FALSE(Unicode::encode("\u884c", "ISO-8859-1"));
    EXPECT_FALSE(Unicode::encode("x", "no-such-encoding"));
    // Empty text is a success with an empty result, distinct from the failures above.
    EXPECT_EQ(Unicode::encode("", "UTF-8"), "");
    EXPECT_EQ(Unicode::decode("\xD0\xD0", "GBK"), "\u884c");
    EXPECT_FALSE(Unicode::decode("\xC3", "UTF-8"));
}

TEST(RegexTest, WholeTextMatchesAndInvalidPatternsGiveNothing) {
    EXPECT_EQ(platform::Regex::matchesWhole("[0-9]+", "123"), true);
    EXPECT_EQ(platform::Regex::matchesWhole("[0-9]+", "123a"), false);  // the whole text
    // Word characters must include letters beyond ASCII.
    EXPECT_EQ(platform::Regex::matchesWhole("\\w+", "\u884c\u8f66"), true);
    EXPECT_FALSE(platform::Regex::matchesWhole("(unbalanced", "x"));
    EXPECT_FALSE(platform::Regex::matchesWhole("\\d{}18", "18"));
    EXPECT_FALSE(platform::Regex::isValidPattern("(?S*)"));
}

TEST(PercentEncodingTest, EscapeAndUnescape) {
    EXPECT_EQ(platform::PercentEncoding::escape("a b/\xE8~"), "a%20b%2F%E8~");
    // The second argument names characters to leave unescaped.
    EXPECT_EQ(platform::PercentEncoding::escape("a/b", "/"), "a/b");
    // Hex digits may be of either case, and the result is raw bytes that need not be valid UTF-8.
    EXPECT_EQ(platform::PercentEncoding::unescapeBytes("%41%2f%E8"), "A/\xE8");
    // The strict form fails as a whole on one cut-off or non-hex escape, even after good text.
    for (const char* bad : {"%", "%4", "%zz", "abc%1"}) EXPECT_FALSE(platform::PercentEncoding::unescapeBytes(bad)) << bad;
}

TEST(PercentEncodingTest, UrlsQueriesAndForgivingUnescape) {
    using platform::PercentEncoding;
    // A URL keeps its reserved characters; what may never stand in one is escaped.
    EXPECT_EQ(PercentEncoding::escapeUrl("http://h:80/a b/\xC3\xA9?x=1&y=[2]#f"),
              "http://h:80/a%20b/%C3%A9?x=1&y=[2]#f");
    EXPECT_EQ(PercentEncoding::escapeUrl("a\\b\"c%<>"), "a%5Cb%22c%25%3C%3E");
    // Unlike in a whole URL, `&`, `=` and `/` are escaped here, since a bare `&` or `=` would
    // change how the query is divided.
    EXPECT_EQ(PercentEncoding::escapeQueryValue("a&b=c/d e"), "a%26b%3Dc%2Fd%20e");
    // Names are escaped as well as values, and an empty value keeps its `=`.
    EXPECT_EQ(PercentEncoding::queryString({{"n a", "1&2"}, {"k", ""}}), "n%20a=1%262&k=");
    // Malformed escapes stay as they are; "+" is a space only when asked.
    EXPECT_EQ(PercentEncoding::unescape("%41%zz%4+x%"), "A%zz%4+x%");
    EXPECT_EQ(PercentEncoding::unescape("a+b%20c", true), "a b c");
}

TEST(StringsTest, SplitJoinReplace) {
    using V = std::vector<std::string_view>;
    // There is one piece more than there are separators, so neighbouring separators, a separator
    // at the end and empty text all yield empty pieces.
    EXPECT_EQ(platform::Strings::split("a..b", "."), (V{"a", "", "b"}));
    EXPECT_EQ(platform::Strings::split("", "."), (V{""}));
    EXPECT_EQ(platform::Strings::split("a.", "."), (V{"a", ""}));
    EXPECT_EQ(platform::Strings::split("a::b", "::"), (V{"a", "b"}));
    EXPECT_EQ(platform::Strings::join({"a", "", "b"}, "-"), "a--b");
    // Matches are taken from the left without overlap: the first two letters become `b` and the
    // third stays.
    EXPECT_EQ(platform::Strings::replaceAll("aaa", "aa", "b"), "ba");
    // An empty search text replaces nothing, though it could be said to match everywhere.
    EXPECT_EQ(platform::Strings::replaceAll("x", "", "y"), "x");
    // Only the blanks at the ends go; those inside stay, and a text of blanks becomes empty.
    EXPECT_EQ(platform::Strings::trimmed(" \t\r\n a b\t\r\n"), "a b");
    EXPECT_EQ(platform::Strings::trimmed("a"), "a");
    EXPECT_EQ(platform::Strings::trimmed(" \r\n\t "), "");
    EXPECT_EQ(platform::Strings::trimmed(""), "");
    EXPECT_EQ(platform::Strings::trimmed("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // ASCII blanks only
}

// Firmware versions and camera time stamps compare as texts whose runs of digits count by value.
TEST(StringsTest, CompareNumericOrdersDigitRunsByValue) {
    struct Row {
        const char* a;
        const char* b;
        int order;
    };
    // 10 beats 08 by value, and 2 equals 002. A text that is the start of the other comes first,
    // and a differing letter decides before later numbers do. The run of twenty nines exceeds 64
    // bits, so a comparison through a plain integer would go wrong.
    const Row rows[] = {
        {"V-0.08.001", "V-0.08.002", -1}, {"V-0.08.002", "V-0.08.002", 0}, {"V-0.10.000", "V-0.08.002", 1},
        {"V-0.8.10", "V-0.08.002", 1},    {"V-0.08.2", "V-0.08.002", 0},   {"V-0.08", "V-0.08.002", -1},
        {"", "V-0.08.002", -1},           {"W-0.01.000", "V-9.99.999", 1}, {"V-0.08.002a", "V-0.08.002", 1},
        {"V-0.99999999999999999999.0", "V-0.08.002", 1}, {"2016/05/04 10:05:00", "2016/05/04 9:05:00", 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::Strings::compareNumeric(row.a, row.b), row.order) << row.a << " " << row.b;
        // Swapping the sides must flip the sign, and the results are exactly -1, 0 or 1.
        EXPECT_EQ(platform::Strings::compareNumeric(row.b, row.a), -row.order) << row.b << " " << row.a;
    }
}
