/*
 * Feeds small tables of inputs to the string helpers and compares each answer with a written one:
 * version order, word counts, pattern checks, URL and Unicode escapes, digests, money format and
 * text size. Most tests loop over a local Case array and stream the input into the failure
 * message, so a failing row names itself. The helpers are plain functions that take the text as an
 * argument, so the tests can run in any order. The money test is the exception: it changes the
 * current locale, which the formatter reads, and sets it to en_US before it ends.
 */
#include "FoundationTest.h"
#include "foundation/NSStringAddition.h"
#include "foundation/NSStringFilterEmoji.h"
#include "foundation/NSStringKSMothedExpand.h"
#include "foundation/NSStringRegular.h"
#include "foundation/NSStringYYAdditions.h"
#include "foundation/NSStringisVersionBiggerThan.h"
#include "foundation/NSStringisVersionSmallerThan.h"
#include "platform/Locale.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"

using namespace std::string_literals;

class StringCategoriesTest : public FoundationTest {};

TEST_F(StringCategoriesTest, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool smaller;
        bool bigger;
    } cases[] = {
        {"1.2.3-beta", "1.2.3", true, false},  // 2.5 < 3
        {"1.2.3", "1.2.3-beta", false, true},
        {"1.2.3-beta", "1.2.3-rc", false, false},
        {"1.2.4", "1.2.10", true, false},      // the last parts compare as numbers
        {"2.0", "10.0", true, false},
        {"1.9.9", "2.0.0", true, false},       // decided at the first part
        {"1.2", "1.2.0", false, false},        // different part counts: neither
        {"1.2", "1.2.0.1", false, false},
        {"1.2.3", "1.2.3", false, false},
        {"V-0.08.002", "V-0.08.003", true, false},
        {"0.00.001", "1.0.0.1", false, false},
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSStringisVersionSmallerThan::isVersionSmallerThan(c.a, c.b), c.smaller) << c.a << " < " << c.b;
        EXPECT_EQ(NSStringisVersionBiggerThan::isVersionBiggerThan(c.a, c.b), c.bigger) << c.a << " > " << c.b;
    }
}

// Wide characters add one and the others a half, and the sum is rounded up: "abc" is 1.5 and gives
// 2, and two letters plus one wide character are 1 + 1 = 2. A blank counts a half when it stands
// between letters, so "a b" is 1.5 and gives 2, yet a text of nothing but blanks gives 0, also
// when they are wide ones (U+3000).
TEST_F(StringCategoriesTest, WordsCountCountsWideCharactersWholeAndTheRestHalf) {
    struct Case {
        std::string text;
        int count;
    } cases[] = {{"abc", 2},      {"\u884c\u8f66", 2}, {"a b", 2}, {"   ", 0}, {"", 0},
                 {"ab\u884c", 2}, {"\u3000\u3000", 0},  {"\U0001F600", 2}};  // a pair of UTF-16 units counts two
    for (const auto& c : cases) EXPECT_EQ(NSStringAddition::wordsCount(c.text), c.count) << c.text;
}

// One hit anywhere in the text is enough, as the rows with leading letters show. A digit counts
// only together with the combining keycap U+20E3, which is why "plain text 123" is false. U+1F9D0
// is expected to be false although it lies in a Unicode emoji block, so widening the helper's set
// of characters would change this row.
TEST_F(StringCategoriesTest, EmojiDetection) {
    struct Case {
        std::string text;
        bool emoji;
    } cases[] = {{"1\u20e3", true},          {"\u00a9", true},       {"plain text 123", false},
                 {"ok \U0001F600", true},    {"\u2600", true},       {"\u884c\u8f66\u8bb0\u5f55", false},
                 {"\U0001F9D0", false},      {"a\u00ae", true},      {"", false}};
    for (const auto& c : cases) EXPECT_EQ(NSStringFilterEmoji::containsEmoji(c.text), c.emoji) << c.text;
}

TEST_F(StringCategoriesTest, RegularChecks) {
    using namespace NSStringRegular;
    EXPECT_TRUE(isValidateEmail("driver.one+cam@mail.example.com"));
    EXPECT_FALSE(isValidateEmail("no at sign"));
    EXPECT_TRUE(isNumber(""));
    EXPECT_TRUE(isNumber("0123"));
    EXPECT_FALSE(isNumber("12a"));
    EXPECT_TRUE(isEnglishWords("Camera"));
    EXPECT_FALSE(isEnglishWords("Cam era"));
    // The length matters as well as the characters: 7 characters pass, while 5 and 17 do not.
    EXPECT_TRUE(isValidatePassword("abc_123"));
    EXPECT_FALSE(isValidatePassword("short"));
    EXPECT_FALSE(isValidatePassword("seventeen_chars_x"));
    EXPECT_TRUE(isChineseWords("\u884c"));
    // Commas may follow the one character, but a second Chinese character makes the answer false.
    EXPECT_TRUE(isChineseWords("\u884c,,,"));
    EXPECT_FALSE(isChineseWords("\u884c\u8f66"));
    EXPECT_FALSE(isElevenDigitNum("1380013800"));
    EXPECT_TRUE(isElevenDigitNum("13800138000"));
    // This text is also eleven characters long, so the check has to look at each character and not
    // just at the length.
    EXPECT_FALSE(isElevenDigitNum("1380013800a"));
    // Patterns the engine refuses answer false instead of failing.
    for (const char* s : {"13800138000", "010-12345678", "(010)1234567", ""}) EXPECT_FALSE(isPhoneNumber(s)) << s;
    EXPECT_FALSE(isInternetUrl("http://www.example.com/a"));
    EXPECT_FALSE(isIdentifyCardNumber("110101199003070000"));
}

TEST_F(StringCategoriesTest, EncodingsAndEscapes) {
    using namespace NSStringYYAdditions;
    // The slash and the question mark are escaped too, so this suits one query value and not a
    // whole address. The Chinese character turns into its three UTF-8 bytes, E8 A1 8C.
    EXPECT_EQ(urlEncodeWithEncodingUTF8("a b&c=d/e?\u884c~-._"), "a%20b%26c%3Dd%2Fe%3F%E8%A1%8C~-._");
    // The escapes follow the bytes of the named encoding: the same character is two bytes in GBK,
    // so there are two escapes instead of three.
    EXPECT_EQ(urlEncodeUsingEncoding("\u884c", "GBK"), "%D0%D0");
    EXPECT_EQ(urlEncodeUsingEncoding("\u884c", "ISO-8859-1"), "");  // no Latin-1 form
    EXPECT_EQ(NSStringAddition::URLEncodedString("!*'();:@&=+$,/?%#[] \""),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%22");
    EXPECT_EQ(NSStringAddition::URLDecodedString("a%20b%E8%A1%8C"), "a b\u884c");
    // The escapes are well formed, but they give just the first two bytes of a three-byte
    // character, so there is no text to return.
    EXPECT_FALSE(NSStringAddition::URLDecodedString("%E8%A1"));  // not UTF-8
    // A percent sign without two hex digits after it fails the whole decode; it is not passed
    // through as it stands.
    EXPECT_FALSE(NSStringAddition::URLDecodedString("100%"));
    // A plus stays a plus: the form-encoding habit of writing a blank as "+" is not undone here.
    EXPECT_EQ(NSStringAddition::URLDecodedString("a+b"), "a+b");

    // The input is the three characters U+00E8, U+00A1 and U+008C. Written as Latin-1 they are the
    // bytes E8 A1 8C, and those bytes read as UTF-8 are one Chinese character.
    EXPECT_EQ(NSStringAddition::encodeStringWithUTF8("\u00e8\u00a1\u008c"), "\u884c");  // UTF-8 read as Latin-1
    EXPECT_FALSE(NSStringAddition::encodeStringWithUTF8("\u884c"));                      // beyond Latin-1
    EXPECT_FALSE(NSStringAddition::encodeStringWithUTF8("\u00e8"));                      // not UTF-8 bytes
    EXPECT_EQ(NSStringAddition::byteLengthWithEncoding("\u884c\u8f66", "UTF-8"), 6u);
    EXPECT_EQ(NSStringAddition::byteLengthWithEncoding("\u884c\u8f66", "GBK"), 4u);
    // Counting stops at the first zero byte, so the "cd" behind it adds nothing. The s suffix is
    // needed to build a string that holds such a byte.
    EXPECT_EQ(NSStringAddition::byteLengthWithEncoding("ab"s + '\0' + "cd", "UTF-8"), 2u);
    // A character with no form in the encoding gives 0 and not an error.
    EXPECT_EQ(NSStringAddition::byteLengthWithEncoding("\u884c", "US-ASCII"), 0u);
}

// The raw literals keep their backslashes, so the helper receives the escapes as written text,
// while the expected side holds the real characters. The text is decoded as the inside of a quoted
// string, so quotes in the input must come through unharmed, and a decode that fails gives no
// value.
TEST_F(StringCategoriesTest, UnicodeEscapesDecode) {
    using NSStringYYAdditions::unicodeDecodeString;
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {R"(\u884c\u8f66)", "\u884c\u8f66"},
        {R"(say "hi" \u0041)", "say \"hi\" A"},
        {R"(\ud83d\ude00)", "\U0001F600"},  // a surrogate pair
        {R"(line\nbreak)", "line\nbreak"},
        {R"(a\\r\\nb)", "a\nb"},            // a written "\r\n" becomes a line feed
        {"plain", "plain"},
        {"ends with \\", std::nullopt},     // the closing quote is escaped away
    };
    for (const auto& c : cases) EXPECT_EQ(unicodeDecodeString(c.in), c.out) << c.in;
}

TEST_F(StringCategoriesTest, DigestsTrimAndContains) {
    using namespace NSStringYYAdditions;
    EXPECT_FALSE(stringFromMD5(""));
    EXPECT_EQ(stringFromMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The digest covers the text up to the first zero byte, so it equals the digest of "abc" in
    // the line above.
    EXPECT_EQ(stringFromMD5("abc"s + '\0' + "def"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(stringFromBase64("foobar"), "Zm9vYmFy");
    // These bytes are not valid UTF-8, so the data form has to encode them as they are. Two bytes
    // make three digits and one padding sign.
    EXPECT_EQ(stringFromBase64WithData(platform::Data{0xff, 0xfe}), "//4=");
    // The ideographic and the no-break space are trimmed like ordinary blanks, while the blank
    // inside the text stays.
    EXPECT_EQ(trim(" \t\n\u3000 clip 01\u00a0\r\n"), "clip 01");
    EXPECT_EQ(trim("   "), "");
    EXPECT_TRUE(containWithString("zh-hans", "zh"));
    EXPECT_FALSE(containWithString("zh-hans", "ZH"));
    // An absent search text is never found, and the call still answers normally.
    EXPECT_FALSE(containWithString("zh-hans", std::nullopt));
    EXPECT_FALSE(containWithString("zh-hans", ""));
    EXPECT_TRUE(NSStringKSMothedExpand::containsString("ko-kr", "ko"));
}

// The input is read with a decimal point whatever the locale; the locale changes just the marks of
// the output, so 1234.5 becomes 1.234,50 for de_DE. Reading skips leading blanks and stops at the
// first character that is not part of the number, and text without a number counts as zero. With
// no digits 2.5 gives 2: the half is not rounded up.
TEST_F(StringCategoriesTest, MoneyFormatUsesTheLocalesMarks) {
    struct Case {
        const char* locale;
        const char* text;
        int digits;
        const char* out;
    } cases[] = {{"en_US", "1234.5", 2, "1,234.50"}, {"en_US", "not a number", 2, "0.00"},
                 {"de_DE", "1234.5", 2, "1.234,50"}, {"en_US", "2.5", 0, "2"},
                 {"en_US", " 7.125xyz", 1, "7.1"}};
    for (const auto& c : cases) {
        platform::Locale::setCurrent(c.locale);
        EXPECT_EQ(NSStringYYAdditions::moneyFormatWithFractionDigits(c.text, c.digits), c.out) << c.text;
    }
    // The next call takes no locale of its own, so the locale is set here again and does not
    // depend on which row came last.
    platform::Locale::setCurrent("en_US");
    EXPECT_EQ(NSStringYYAdditions::moneyFormat("3"), "3.00");
}

TEST_F(StringCategoriesTest, SizeWithinALimitFollowsTheLineBreakMode) {
    auto font = platform::Font::systemFont(14);
    std::string text = "the camera is recording and the card has room for two more hours";
    auto wrapped = NSStringYYAdditions::yySizeWithFont(text, font, {120, 1000}, platform::LineBreakMode::WordWrap);
    EXPECT_LE(wrapped.width, 120);
    // More than two line heights proves that the text really was broken to fit the width of 120.
    EXPECT_GT(wrapped.height, font.lineHeight() * 2);
    EXPECT_EQ(wrapped, platform::TextLayout::size(text, font, {120, 1000}, platform::LineBreakMode::WordWrap));
    // The same text needs more room than this, so the height limit itself must cap the result.
    auto cut = NSStringYYAdditions::yySizeWithFont(text, font, {120, 30}, platform::LineBreakMode::WordWrap);
    EXPECT_LE(cut.height, 30);
}
