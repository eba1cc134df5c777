/*
 * Converts one JSON value to text, a flag or a number by switching on its stored type, with a
 * neutral result for types that do not fit. Strings go on to TextValue for numbers and flags,
 * while the helpers here truncate and saturate doubles and write them as text. intValue narrows
 * what longLongValue returns, so both treat each type alike.
 */
#include "platform/JsonValue.h"

#include <cmath>
#include <limits>

#include "platform/TextValue.h"

namespace platform {

namespace {
using JsonType = nlohmann::json::value_t;

// A double as a 64-bit integer, truncated; beyond the range it saturates instead of being
// undefined, NaN is 0.
std::int64_t saturated(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63, the nearest double to the largest 64-bit integer, which a double cannot
    // hold exactly; hence >= here, so that only values the cast can represent reach it.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Whole values below 10^15 as integers; others in the shortest form that reads back, fixed
// from 10^-4 to 10^15 and in exponent form beyond ("0.0001", "2.5", "1e+20"), as %g would.
std::string decimalText(double d) {
    // Handled first because dump() writes null for a number that is not finite.
    if (!std::isfinite(d)) return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    // Turns 3.0 into "3" and -0.0 into "0"; dump() alone would keep the fraction and the sign.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return nlohmann::json(d).dump();
}
}  // namespace

// The result refers into object, or to one shared null, so it must not outlive object. The null
// has no members either, which lets lookups be chained without checks.
const nlohmann::json& JsonValue::member(const nlohmann::json& object, std::string_view key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::optional<std::string> JsonValue::strictText(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::string> JsonValue::text(const nlohmann::json& value) {
    switch (value.type()) {
        case JsonType::string: return value.get<std::string>();
        case JsonType::boolean: return std::string(value.get<bool>() ? "1" : "0");
        case JsonType::number_integer:
        case JsonType::number_unsigned: return value.dump();
        case JsonType::number_float: return decimalText(value.get<double>());
        default: return std::nullopt;
    }
}

bool JsonValue::boolValue(const nlohmann::json& value) {
    switch (value.type()) {
        case JsonType::boolean: return value.get<bool>();
        case JsonType::number_integer:
        case JsonType::number_unsigned:
        // Compared without truncation, so 0.5 is true here although longLongValue reads it as 0.
        case JsonType::number_float: return value.get<double>() != 0;
        case JsonType::string: return TextValue::boolValue(value.get_ref<const std::string&>());
        default: return false;
    }
}

std::int64_t JsonValue::longLongValue(const nlohmann::json& value) {
    switch (value.type()) {
        case JsonType::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // The parser stores whole numbers without a minus sign as unsigned, so values above
            // the signed range arrive here: 18446744073709551615 gives 9223372036854775807.
            constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            return u > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
        }
        case JsonType::number_integer: return value.get<std::int64_t>();
        case JsonType::number_float: return saturated(value.get<double>());
        case JsonType::boolean: return value.get<bool>() ? 1 : 0;
        case JsonType::string: return TextValue::longLongValue(value.get_ref<const std::string&>());
        default: return 0;
    }
}

std::int32_t JsonValue::intValue(const nlohmann::json& value) {
    const std::int64_t v = longLongValue(value);
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

double JsonValue::doubleValue(const nlohmann::json& value) {
    switch (value.type()) {
        case JsonType::number_integer:
        case JsonType::number_unsigned:
        case JsonType::number_float: return value.get<double>();
        case JsonType::boolean: return value.get<bool>() ? 1 : 0;
        case JsonType::string: return TextValue::doubleValue(value.get_ref<const std::string&>());
        default: return 0;
    }
}

}  // namespace platform
