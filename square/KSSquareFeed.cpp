/*
 * Turns feed answers into typed records and keeps a cleaned copy of an answer in the user
 * defaults. The three record readers share one list walker, which passes over anything of the
 * wrong shape, so a malformed answer gives a shorter or empty list. Storing strips nulls first and
 * reading returns the kept JSON, which goes through the same record readers as a fresh answer.
 */
#include "square/KSSquareFeed.h"

#include <cmath>

#include "platform/JsonValue.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "square/KSCarouselObject.h"
#include "square/KSLatestObject.h"
#include "square/KSRecommendObject.h"

platform::NetworkStatus KSSquareFeed::networkStatus() {
    auto& monitor = platform::NetworkStatusMonitor::shared();
    return monitor.isMonitoring() ? monitor.status() : platform::Reachability::systemStatus();
}

bool KSSquareFeed::isInternetReachable() {
    const auto status = networkStatus();
    // Any other status counts as unreachable, so callers fall back to their offline path.
    return status == platform::NetworkStatus::ViaWiFi || status == platform::NetworkStatus::ViaWWAN;
}

// The pointers lead into the answer itself, so it must outlive them and stay unchanged while they
// are used; the callers here finish with them before returning.
std::vector<const nlohmann::json*> KSSquareFeed::elements(const nlohmann::json& answer, const char* listKey) {
    std::vector<const nlohmann::json*> out;
    if (!answer.is_object()) return out;
    auto it = answer.find(listKey);
    if (it == answer.end() || !it->is_array()) return out;
    for (const auto& e : *it)
        if (e.is_object()) out.push_back(&e);
    return out;
}

std::vector<KSCarouselObject> KSSquareFeed::carousels(const nlohmann::json& answer) {
    std::vector<KSCarouselObject> out;
    for (const auto* e : elements(answer, kCarouselListKey)) out.push_back(KSCarouselObject::modelWithDictionary(*e));
    return out;
}

std::vector<KSRecommendObject> KSSquareFeed::recommends(const nlohmann::json& answer) {
    std::vector<KSRecommendObject> out;
    for (const auto* e : elements(answer, kTypeListKey)) out.push_back(KSRecommendObject::modelWithDictionary(*e));
    return out;
}

std::vector<KSLatestObject> KSSquareFeed::latests(const nlohmann::json& answer) {
    std::vector<KSLatestObject> out;
    for (const auto* e : elements(answer, kVideoListKey)) out.push_back(KSLatestObject::modelWithDictionary(*e));
    return out;
}

// Recurses with depth starting at 0 for the value passed in, so {"a":null,"b":[1,null,2]} becomes
// {"b":[1,2]}. Dropping a null from an array moves the later elements down. A null passed in at
// the top comes back as null, which storeAnswer has to handle itself.
nlohmann::json KSSquareFeed::withoutNulls(const nlohmann::json& value, int depth) {
    // Records read three levels (answer, list, element, entry); deeper content is never read,
    // and keeping only its kind bounds the recursion here and in the store's writer.
    if (depth > kKeptDepth) return value.is_object() ? nlohmann::json::object() : value.is_array() ? nlohmann::json::array() : value;
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!it.value().is_null()) out[it.key()] = withoutNulls(it.value(), depth + 1);
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : value)
            if (!e.is_null()) out.push_back(withoutNulls(e, depth + 1));
        return out;
    }
    return value;
}

void KSSquareFeed::storeAnswer(const std::string& key, const nlohmann::json& answer) {
    auto& defaults = platform::UserDefaults::standard();
    nlohmann::json copy = withoutNulls(answer);
    // A null answer would remove the key: an empty dictionary keeps "stored, nothing in it".
    if (copy.is_null()) copy = nlohmann::json::object();
    defaults.setObject(key, copy);
    defaults.synchronize();
}

std::optional<nlohmann::json> KSSquareFeed::storedAnswer(const std::string& key) {
    auto value = platform::UserDefaults::standard().object(key);
    // Null stands for "never stored". An empty object is a real copy and is returned, so callers
    // can tell the two apart.
    if (value.is_null()) return std::nullopt;
    return value;
}

std::optional<std::string> KSSquareFeed::text(const nlohmann::json& element, const char* key) {
    return platform::JsonValue::text(platform::JsonValue::member(element, key));
}

std::int64_t KSSquareFeed::integer(const nlohmann::json& element, const char* key) {
    return platform::JsonValue::longLongValue(platform::JsonValue::member(element, key));
}

double KSSquareFeed::seconds(const nlohmann::json& element, const char* key) {
    const double d = platform::JsonValue::doubleValue(platform::JsonValue::member(element, key));
    // Replaces infinities and NaN, so callers can calculate with the result without checking it.
    return std::isfinite(d) ? d : 0;
}
