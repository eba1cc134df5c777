/*
 * Reads elements out of JSON arrays, searches them for a matching dictionary, sorts them and
 * writes them as text, answering a default when the receiver is not an array. Conversion and
 * equality come from NSDictionaryYYAdditions, so both follow the same rules. The search functions
 * share one linear scan, and sorting resolves each dotted path in both elements, then compares by
 * kind and after that by value.
 */
#include "foundation/NSArrayYYAdditions.h"

#include <algorithm>

#include "foundation/NSDictionaryYYAdditions.h"

namespace NSArrayYYAdditions {

namespace {
// The pointer leads into the caller's array and stays valid only while that array lives unchanged.
// Null stands for both a non-array and an index past the end.
const nlohmann::json* element(const nlohmann::json& array, std::size_t index) {
    if (!array.is_array() || index >= array.size()) return nullptr;
    return &array[index];
}

// The value at a dotted key path, or null when a step is missing or not a dictionary.
const nlohmann::json* valueAtPath(const nlohmann::json& v, const std::string& path) {
    // Walks down by pointer, without copying. For "a.b" the first pass finds "a" and the second
    // finds "b" inside it and returns, because no dot is left. An empty path looks up the key "".
    const nlohmann::json* cur = &v;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(key);
        if (it == cur->end()) return nullptr;
        cur = &*it;
        if (dot == std::string::npos) return cur;
        start = dot + 1;
    }
}

// The rank of a value's kind in the order: nothing, then numbers (flags count as numbers),
// then texts, then anything else.
int kindRank(const nlohmann::json* v) {
    if (!v || v->is_null()) return 0;
    if (v->is_number() || v->is_boolean()) return 1;
    if (v->is_string()) return 2;
    return 3;
}

double numberOf(const nlohmann::json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); }

// Ascending comparison: negative, zero or positive.
int compareValues(const nlohmann::json* a, const nlohmann::json* b) {
    // Kinds decide before values, so the value comparisons below can rely on both sides being of
    // one kind. The number 9 has rank 1 and the text "10" rank 2, so 9 is the smaller.
    int ka = kindRank(a), kb = kindRank(b);
    if (ka != kb) return ka < kb ? -1 : 1;
    if (ka == 1) {
        double x = numberOf(*a), y = numberOf(*b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ka == 2) return a->get_ref<const std::string&>().compare(b->get_ref<const std::string&>());
    // Arrays and dictionaries have no order of their own, so their compact JSON text stands in for
    // one.
    if (ka == 3) return a->dump() < b->dump() ? -1 : (a->dump() > b->dump() ? 1 : 0);
    return 0;
}
}  // namespace

std::string stringAtIndex(const nlohmann::json& array, std::size_t index) {
    const auto* v = element(array, index);
    return v ? NSDictionaryYYAdditions::stringValue(*v) : std::string();
}

nlohmann::json arrayAtIndex(const nlohmann::json& array, std::size_t index) {
    const auto* v = element(array, index);
    return v ? NSDictionaryYYAdditions::arrayValue(*v) : nlohmann::json::array();
}

std::size_t indexOfCompareDictionary(const nlohmann::json& array, const nlohmann::json& dictionary,
                                     const std::string& key) {
    if (!array.is_array()) return NSNotFound;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const auto& e = array[i];
        if (e.is_object() && NSDictionaryYYAdditions::isEqualToCompareDictionary(e, dictionary, key)) return i;
    }
    return NSNotFound;
}

bool containsCompareDictionary(const nlohmann::json& array, const nlohmann::json& dictionary, const std::string& key) {
    return indexOfCompareDictionary(array, dictionary, key) != NSNotFound;
}

nlohmann::json dictionaryOfCompareDictionary(const nlohmann::json& array, const nlohmann::json& dictionary,
                                             const std::string& key) {
    std::size_t i = indexOfCompareDictionary(array, dictionary, key);
    // The index may be used only after the NSNotFound test, which also covers a receiver that is
    // not an array.
    return i == NSNotFound ? nlohmann::json() : array[i];
}

std::string jsonStringWithPrettyPrint(const nlohmann::json& array, bool prettyPrint) {
    if (!array.is_array()) return "[]";
    return NSDictionaryYYAdditions::jsonText(array, prettyPrint).value_or("[]");
}

nlohmann::json sortedArrayUsingCondition(const nlohmann::json& array, const std::vector<std::string>& keyPaths) {
    if (!array.is_array()) return nlohmann::json::array();
    std::vector<nlohmann::json> items(array.begin(), array.end());
    std::stable_sort(items.begin(), items.end(), [&](const nlohmann::json& a, const nlohmann::json& b) {
        for (const auto& path : keyPaths) {
            int c = compareValues(valueAtPath(a, path), valueAtPath(b, path));
            // A positive result puts a first: for the values 2 and 1, c is 1 and 2 comes before 1.
            // A missing value has rank 0 and therefore ends up last.
            if (c != 0) return c > 0;  // descending
        }
        // A tie on every path must answer false, since the sort needs a strict order; the stable
        // sort then keeps the input order.
        return false;
    });
    return nlohmann::json(items);
}

}  // namespace NSArrayYYAdditions
