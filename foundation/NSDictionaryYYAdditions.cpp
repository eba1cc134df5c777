#include "foundation/NSDictionaryYYAdditions.h"

#include <charconv>
#include <cmath>

namespace NSDictionaryYYAdditions {

namespace {
const nlohmann::json* find(const nlohmann::json& dictionary, const std::string& key) {
    if (!dictionary.is_object()) return nullptr;
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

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

std::string stringValue(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A flag is a number too: 1 or 0, as the phone's number objects write it.
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d)) return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, res.ptr);
    }
    return {};
}

nlohmann::json arrayValue(const nlohmann::json& value) {
    if (value.is_array()) return value;
    if (value.is_string() || value.is_object()) return nlohmann::json::array({value});
    return nlohmann::json::array();
}

std::optional<std::string> jsonText(const nlohmann::json& value, bool prettyPrint) {
    if (!writable(value)) return std::nullopt;
    try {
        return value.dump(prettyPrint ? 2 : -1);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a string that is not UTF-8
    }
}

std::string stringForKey(const nlohmann::json& dictionary, const std::string& key) {
    const auto* v = find(dictionary, key);
    return v ? stringValue(*v) : std::string();
}

nlohmann::json arrayForKey(const nlohmann::json& dictionary, const std::string& key) {
    const auto* v = find(dictionary, key);
    return v ? arrayValue(*v) : nlohmann::json::array();
}

bool isEqualToCompareDictionary(const nlohmann::json& dictionary, const nlohmann::json& other, const std::string& key) {
    return stringForKey(dictionary, key) == stringForKey(other, key);
}

std::string jsonStringWithPrettyPrint(const nlohmann::json& dictionary, bool prettyPrint) {
    if (!dictionary.is_object()) return "{}";
    return jsonText(dictionary, prettyPrint).value_or("{}");
}

}  // namespace NSDictionaryYYAdditions
