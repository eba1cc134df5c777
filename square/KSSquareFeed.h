#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/Reachability.h"

class KSCarouselObject;
class KSRecommendObject;
class KSLatestObject;

// The square's reading of the maker's feed answers and their offline copies: the records of an
// answer's list, and the copy of the last answer kept in the standard user defaults. A pure
// reader of outside input, so it can be fuzzed directly; main thread (the user defaults are
// thread-safe, the rest keeps no state).
//
// Odd answers read as sound as they can: a null counts as a missing entry, a list key whose value
// is not an array gives no elements, an element that is not an object is skipped. The offline
// copy is stored with every null removed, so it always reads back to the same records.
class KSSquareFeed {
public:
    // The phone's network as the HTTP client's internet-status monitor reports it (the system's
    // reading before the monitor runs), and whether the internet is reachable at all.
    static platform::NetworkStatus networkStatus();
    static bool isInternetReachable();

    // The offline copies' keys.
    static constexpr const char* kRecommendDataKey = "square_recommend_data_key";
    static constexpr const char* kLatestDataKey = "square_latest_data_key";
    // The list keys of the answers.
    static constexpr const char* kCarouselListKey = "indexCarouselData";
    static constexpr const char* kTypeListKey = "typeInfoData";
    static constexpr const char* kVideoListKey = "videoInfoData";

    static std::vector<KSCarouselObject> carousels(const nlohmann::json& answer);
    static std::vector<KSRecommendObject> recommends(const nlohmann::json& answer);
    static std::vector<KSLatestObject> latests(const nlohmann::json& answer);

    // Stores the answer as the offline copy under the key (nulls removed) and writes the user
    // defaults to disk at once.
    static void storeAnswer(const std::string& key, const nlohmann::json& answer);
    // The stored copy, nothing when none was stored.
    static std::optional<nlohmann::json> storedAnswer(const std::string& key);

    // The value with every null removed, in objects and arrays alike. Objects and arrays nested
    // deeper than kKeptDepth levels (which no record reads) are kept empty.
    static constexpr int kKeptDepth = 8;
    static nlohmann::json withoutNulls(const nlohmann::json& value, int depth = 0);

    // The dictionary-to-object mapper's rules (platform::JsonValue) for one entry of an element: a missing or null
    // entry (or one of another kind: an object, an array) is empty; a number given for a text
    // becomes its decimal text; a numeric text given for a number becomes its value.
    static std::optional<std::string> text(const nlohmann::json& element, const char* key);
    static std::int64_t integer(const nlohmann::json& element, const char* key);
    // Seconds as a double; missing, null or not a finite number: 0.
    static double seconds(const nlohmann::json& element, const char* key);

private:
    // The objects of the list under the key, in order.
    static std::vector<const nlohmann::json*> elements(const nlohmann::json& answer, const char* listKey);
};
