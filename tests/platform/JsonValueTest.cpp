#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/JsonValue.h"

namespace {

using nlohmann::json;
using platform::JsonValue;

constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Each entry of one answer as every reader sees it; "missing" is a key the answer lacks.
TEST(JsonValueTest, EveryKindOfEntryReadAsEveryType) {
    const json answer = json::parse(R"({
        "text": "42 apples", "yes": "YES", "empty": "",
        "int": -7, "big": 18446744073709551615, "huge": 3000000000,
        "half": 2.5, "whole": 20000.0, "tiny": 0.0001, "small": 0.00001, "far": 1e20, "negfar": -1e300,
        "true": true, "false": false, "null": null,
        "object": {"code": 20000}, "array": [20000], "nested": [{"text": "x"}]
    })");
    struct Case {
        const char* key;
        std::optional<std::string> text;
        bool flag;
        std::int32_t i;
        std::int64_t ll;
        double d;
    } cases[] = {
        {"text", "42 apples", true, 42, 42, 42},
        {"yes", "YES", true, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
        {"int", "-7", true, -7, -7, -7},
        // Whole numbers beyond the asked range saturate, never wrap.
        {"big", "18446744073709551615", true, kIntMax, kLongMax, 18446744073709551615.0},
        {"huge", "3000000000", true, kIntMax, 3000000000, 3e9},
        {"half", "2.5", true, 2, 2, 2.5},
        {"whole", "20000", true, 20000, 20000, 20000},
        {"tiny", "0.0001", true, 0, 0, 0.0001},
        {"small", "1e-05", true, 0, 0, 0.00001},
        {"far", "1e+20", true, kIntMax, kLongMax, 1e20},
        {"negfar", "-1e+300", true, kIntMin, kLongMin, -1e300},
        {"true", "1", true, 1, 1, 1},
        {"false", "0", false, 0, 0, 0},
        // Null, containers and a missing key are all nothing.
        {"null", std::nullopt, false, 0, 0, 0},
        {"object", std::nullopt, false, 0, 0, 0},
        {"array", std::nullopt, false, 0, 0, 0},
        {"nested", std::nullopt, false, 0, 0, 0},
        {"missing", std::nullopt, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const json& v = JsonValue::member(answer, c.key);
        EXPECT_EQ(JsonValue::text(v), c.text);
        // The strict read takes the texts alone.
        EXPECT_EQ(JsonValue::strictText(v), v.is_string() ? c.text : std::nullopt);
        EXPECT_EQ(JsonValue::boolValue(v), c.flag);
        EXPECT_EQ(JsonValue::intValue(v), c.i);
        EXPECT_EQ(JsonValue::longLongValue(v), c.ll);
        EXPECT_DOUBLE_EQ(JsonValue::doubleValue(v), c.d);
    }
}

// Only an object has entries: a reader handed a list, a text or null finds nothing, so an
// answer of the wrong shape reads as an empty one instead of throwing.
TEST(JsonValueTest, OnlyAnObjectHasEntries) {
    for (const json& notObject : {json::array({json{{"code", 1}}}), json("code"), json(), json(20000)}) {
        SCOPED_TRACE(notObject.dump());
        EXPECT_TRUE(JsonValue::member(notObject, "code").is_null());
        EXPECT_EQ(JsonValue::intValue(JsonValue::member(notObject, "code")), 0);
    }
    const json object = {{"code", 20000}};
    EXPECT_EQ(&JsonValue::member(object, "code"), &object["code"]);
}

// Values no parser makes but a program can: NaN reads as 0 and infinities saturate.
TEST(JsonValueTest, NonFiniteNumbersStayDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(JsonValue::longLongValue(json(nan)), 0);
    EXPECT_EQ(JsonValue::intValue(json(inf)), kIntMax);
    EXPECT_EQ(JsonValue::longLongValue(json(-inf)), kLongMin);
    EXPECT_EQ(JsonValue::text(json(nan)), "nan");
    EXPECT_EQ(JsonValue::text(json(-inf)), "-inf");
}

}  // namespace
