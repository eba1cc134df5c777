#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Stand-in for the usage-analytics service the app uses in China: started once with the app's
// key, a report policy and a channel; then counts named events with text attributes. As the
// service documents, events sent before it is started are dropped, and an event keeps at most
// ten attributes, each a text or a number. Everything is recorded in the journal under
// "china-analytics".
class ChinaAnalytics {
public:
    static void startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channel);
    static bool isStarted();
    static void event(const std::string& eventId, const nlohmann::json& attributes);
    // Tests: back to not started.
    static void resetShared();
};

}  // namespace platform
