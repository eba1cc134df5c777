/*
 * Reads members of JSON objects as text or as arrays, with a default for a value of another type,
 * and writes JSON text. The keyed look-ups fetch a member and pass it to the single-value rules,
 * and equality compares two such texts. Writing first checks the whole tree for values JSON cannot
 * hold.
 */
#include "foundation/NSDictionaryYYAdditions.h"

#include <cmath>

#include "platform/JsonValue.h"

namespace NSDictionaryYYAdditions {

namespace {
// Recurses through arrays and objects, since one such leaf makes the whole value unwritable. The
// check is needed because dump does not fail on NaN or infinity but writes null.
bool writable(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::number_float: return std::isfinite(v.get<double>());
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded: return false;
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            for (const auto& e : v)
                if (!writable(e)) return false;
            return true;
        default: return true;
    }
}
}  // namespace

std::string stringValue(const nlohmann::json& value) { return platform::JsonValue::text(value).value_or(""); }

nlohmann::json arrayValue(const nlohmann::json& value) {
    if (value.is_array()) return value;
    if (value.is_string() || value.is_object()) return nlohmann::json::array({value});
    return nlohmann::json::array();
}

std::optional<std::string> jsonText(const nlohmann::json& value, bool prettyPrint) {
    if (!writable(value)) return std::nullopt;
    try {
        // An indent of -1 selects nlohmann's compact form on one line.
        return value.dump(prettyPrint ? 2 : -1);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a string that is not UTF-8
    }
}

std::string stringForKey(const nlohmann::json& dictionary, const std::string& key) {
    return stringValue(platform::JsonValue::member(dictionary, key));
}

nlohmann::json arrayForKey(const nlohmann::json& dictionary, const std::string& key) {
    return arrayValue(platform::JsonValue::member(dictionary, key));
}

bool isEqualToCompareDictionary(const nlohmann::json& dictionary, const nlohmann::json& other, const std::string& key) {
    // The comparison is on texts, so the number 5 equals the string "5". A missing key also equals
    // a member holding an array, since both give "".
    return stringForKey(dictionary, key) == stringForKey(other, key);
}

std::string jsonStringWithPrettyPrint(const nlohmann::json& dictionary, bool prettyPrint) {
    if (!dictionary.is_object()) return "{}";
    return jsonText(dictionary, prettyPrint).value_or("{}");
}

}  // namespace NSDictionaryYYAdditions
