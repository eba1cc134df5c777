#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Safe look-ups in dictionaries (JSON objects): each answers a value of the asked type or a
// default, never the wrong type. A receiver that is not an object has no keys.
namespace NSDictionaryYYAdditions {

// A string value as it is, a number as its decimal text, anything else (or nothing) "".
std::string stringForKey(const nlohmann::json& dictionary, const std::string& key);
// An array as it is, a string or a dictionary as a one-element array, anything else [].
nlohmann::json arrayForKey(const nlohmann::json& dictionary, const std::string& key);
// Whether both give the same stringForKey (two dictionaries without the key are equal).
bool isEqualToCompareDictionary(const nlohmann::json& dictionary, const nlohmann::json& other, const std::string& key);
// JSON text, pretty-printed or compact; "{}" when the receiver cannot be written as JSON.
std::string jsonStringWithPrettyPrint(const nlohmann::json& dictionary, bool prettyPrint);

// The rules above for single values, shared with the array category.
// The text of a value by the stringForKey rule: platform::JsonValue::text, "" for nothing.
std::string stringValue(const nlohmann::json& value);
// An array by the arrayForKey rule.
nlohmann::json arrayValue(const nlohmann::json& value);
// JSON text of a value, or nothing when it cannot be written (invalid UTF-8, NaN or infinity).
std::optional<std::string> jsonText(const nlohmann::json& value, bool prettyPrint);

}  // namespace NSDictionaryYYAdditions
