#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Safe look-ups in arrays (JSON arrays) and searches among their dictionaries. A receiver
// that is not an array has no elements.
namespace NSArrayYYAdditions {

// The index answered when nothing is found (the platform's largest signed integer).
inline constexpr std::size_t NSNotFound = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

// The element by the stringForKey rule; "" past the end.
std::string stringAtIndex(const nlohmann::json& array, std::size_t index);
// The element by the arrayForKey rule; [] past the end.
nlohmann::json arrayAtIndex(const nlohmann::json& array, std::size_t index);
// The first dictionary element equal to `dictionary` for `key` (isEqualToCompareDictionary);
// elements that are not dictionaries are skipped.
std::size_t indexOfCompareDictionary(const nlohmann::json& array, const nlohmann::json& dictionary,
                                     const std::string& key);
bool containsCompareDictionary(const nlohmann::json& array, const nlohmann::json& dictionary, const std::string& key);
// That element, or null when there is none.
nlohmann::json dictionaryOfCompareDictionary(const nlohmann::json& array, const nlohmann::json& dictionary,
                                             const std::string& key);
// JSON text, pretty-printed or compact; "[]" when the receiver cannot be written as JSON.
std::string jsonStringWithPrettyPrint(const nlohmann::json& array, bool prettyPrint);
// A copy sorted by one descending rule per key path ("a" or "a.b"), the first deciding
// first. Values compare as numbers, or as texts (literal order); a missing value sorts last.
// Equal elements keep their order.
nlohmann::json sortedArrayUsingCondition(const nlohmann::json& array, const std::vector<std::string>& keyPaths);

}  // namespace NSArrayYYAdditions
