/*
 * Runs a table of texts through the JSON parser and checks the outcome reported for each: parsed,
 * malformed or nested too deeply. Two helpers build texts of an exact depth, so the cases sit
 * right at the limit and one level past it.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/JsonText.h"

namespace {

using platform::JsonText;

std::string arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// objects(2) gives {"a":{"a":1}}. The innermost number adds no level, since a text of exactly the
// bound must still parse.
std::string objects(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(levels, '}');
}

TEST(JsonTextTest, ReadsWhatIsWellFormedAndNotTooDeep) {
    struct Case {
        std::string text;
        JsonText::Outcome outcome;
    };
    const int bound = JsonText::kMaxDepth;
    // Where a text is both too deep and unclosed, depth wins; a stray x at exactly the bound is
    // merely malformed.
    const Case cases[] = {
        {R"({"code":20000,"data":[{"name":"x","size":1.5,"ok":true,"none":null}]})", JsonText::Outcome::Parsed},
        {"7", JsonText::Outcome::Parsed},
        {arrays(bound), JsonText::Outcome::Parsed},
        {objects(bound), JsonText::Outcome::Parsed},
        // Levels are counted down a branch, not across siblings.
        {"[" + arrays(bound - 1) + "," + arrays(bound - 1) + "]", JsonText::Outcome::Parsed},
        {arrays(bound + 1), JsonText::Outcome::TooDeep},
        {objects(bound + 1), JsonText::Outcome::TooDeep},
        // Far deeper than a recursive copy, comparison or dump could survive; unclosed too.
        {arrays(1000000), JsonText::Outcome::TooDeep},
        {std::string(1000000, '['), JsonText::Outcome::TooDeep},
        {"", JsonText::Outcome::Malformed},
        {R"({"code":20000,"data":[)", JsonText::Outcome::Malformed},
        {"{} trailing", JsonText::Outcome::Malformed},
        {"{\"a\":\"\x01\"}", JsonText::Outcome::Malformed},
        {std::string(bound, '[') + "x", JsonText::Outcome::Malformed},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because some texts run to a million or more.
        SCOPED_TRACE(c.text.substr(0, 80));
        JsonText::Outcome outcome{};
        auto value = JsonText::parse(c.text, &outcome);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(value.is_discarded(), c.outcome != JsonText::Outcome::Parsed);
        // Only parsed texts go to the library for comparison: its own parse throws on malformed
        // input, and comparing values recurses once per level.
        if (c.outcome == JsonText::Outcome::Parsed) {
            EXPECT_EQ(value, nlohmann::json::parse(c.text));
        }
    }
}

}  // namespace
