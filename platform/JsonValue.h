#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// One value of a JSON document read as the type its reader wants, the lenient way the phone's
// number and string objects convert themselves: a text gives the number at its start
// (TextValue), a number gives its decimal text, a flag is the number 1 or 0. Null, an object, an
// array and a missing entry read as nothing: no text, 0, false. Whole numbers out of the asked
// range saturate and NaN reads as 0, so no answer of the maker's server can make a reader
// misbehave. The user defaults, the server's records and its answer codes all read this way.
// Thread-safe.
class JsonValue {
public:
    // The object's entry under key; null when it has none or is not an object.
    static const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

    // A text as it is, a number as its decimal text (a whole value without a fraction), a flag
    // as "1" or "0"; nothing for anything else.
    static std::optional<std::string> text(const nlohmann::json& value);
    // The strict read of a text: the value when it is one, nothing for anything else (a number
    // or a flag included). For our own records and entries whose other types are damage.
    static std::optional<std::string> strictText(const nlohmann::json& value);
    // True for a true flag, a number other than 0, a text TextValue::boolValue accepts.
    static bool boolValue(const nlohmann::json& value);
    // Numbers truncated toward zero, flags 1 or 0, texts read from their start.
    static std::int32_t intValue(const nlohmann::json& value);
    static std::int64_t longLongValue(const nlohmann::json& value);
    static double doubleValue(const nlohmann::json& value);
};

}  // namespace platform
