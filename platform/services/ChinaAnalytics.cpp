/*
 * Checks the app key, keeps one process-wide started flag and writes each start and event to the
 * journal. Events go through only while the flag is set; otherwise the journal gets an
 * "event-dropped" entry with the reason.
 */
#include "platform/services/ChinaAnalytics.h"

#include <atomic>
#include <cctype>

#include "platform/SharedState.h"
#include "platform/services/Journal.h"

namespace platform {

namespace {
constexpr const char* kChinaAnalyticsService = "china-analytics";
constexpr std::size_t kMaxAttributes = 10;
std::atomic<bool> started{false};

// Accepts exactly 24 hex digits in either case.
bool isAnalyticsAppKey(const std::string& key) {
    if (key.size() != 24) return false;
    for (char c : key) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}
}  // namespace

void ChinaAnalytics::startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channel) {
    bool valid = isAnalyticsAppKey(appKey);
    Journal::record(kChinaAnalyticsService, "start",
                    {{"appKey", appKey}, {"reportPolicy", reportPolicy}, {"channel", channel}, {"valid", valid}});
    // A later start with an invalid key also clears the flag, so events are dropped again from
    // then on.
    started = valid;
    SharedState::enlist(&started, [] { ChinaAnalytics::resetShared(); });
}

bool ChinaAnalytics::isStarted() { return started; }

void ChinaAnalytics::event(const std::string& eventId, const nlohmann::json& attributes) {
    if (!started) {
        Journal::record(kChinaAnalyticsService, "event-dropped", {{"eventId", eventId}, {"reason", "not started"}});
        return;
    }
    if (eventId.empty()) {
        Journal::record(kChinaAnalyticsService, "event-dropped", {{"eventId", eventId}, {"reason", "no event id"}});
        return;
    }
    nlohmann::json kept = nlohmann::json::object();
    if (attributes.is_object()) {
        // Attributes of other types are skipped and do not count towards the limit. The JSON
        // object iterates in key order, so with twelve usable attributes the last two by name are
        // left out.
        for (auto it = attributes.begin(); it != attributes.end() && kept.size() < kMaxAttributes; ++it) {
            if (it.value().is_string() || it.value().is_number()) kept[it.key()] = it.value();
        }
    }
    Journal::record(kChinaAnalyticsService, "event", {{"eventId", eventId}, {"attributes", kept}});
}

void ChinaAnalytics::resetShared() { started = false; }

}  // namespace platform
