/*
 * Turns a hit into a complete record and decides whether it goes on. send() merges the fields kept
 * by set(), adds the tracking id, and drops the hit with a journalled reason if a check fails. A
 * hit that passes is journalled and queued with the shared WebAnalytics.
 */
#include "platform/services/WebAnalyticsTracker.h"

#include <cctype>

#include "platform/services/Journal.h"
#include "platform/services/WebAnalytics.h"

namespace platform {

namespace {
constexpr const char* kTrackerService = "web-analytics";

bool digits(const std::string& s, std::size_t from, std::size_t n) {
    if (s.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}
}  // namespace

WebAnalyticsTracker::WebAnalyticsTracker(std::string trackingId) : trackingId_(std::move(trackingId)) {}

bool WebAnalyticsTracker::isValidTrackingId(const std::string& id) {
    // The parts add up to 3 + 8 + 1 + 2 = 14 characters, as in "WA-12345678-01"; testing the
    // length first keeps id[11] in range.
    return id.size() == 14 && id.compare(0, 3, "WA-") == 0 && digits(id, 3, 8) && id[11] == '-' && digits(id, 12, 2);
}

void WebAnalyticsTracker::set(const std::string& field, const std::string& value) {
    Journal::record(kTrackerService, "set", {{"trackingId", trackingId_}, {"field", field}, {"value", value}});
    std::lock_guard lock(mutex_);
    fields_[field] = value;
}

nlohmann::json WebAnalyticsTracker::eventHit(const std::string& category, const std::string& action,
                                             const std::string& label, const nlohmann::json& value) {
    return {{"type", "event"}, {"category", category}, {"action", action}, {"label", label}, {"value", value}};
}

nlohmann::json WebAnalyticsTracker::screenViewHit() { return {{"type", "screenview"}}; }

void WebAnalyticsTracker::send(const nlohmann::json& hit) {
    // Anything but an object is replaced by an empty one, which then carries just the kept fields
    // and the id.
    nlohmann::json full = hit.is_object() ? hit : nlohmann::json::object();
    {
        std::lock_guard lock(mutex_);
        for (auto it = fields_.begin(); it != fields_.end(); ++it) {
            // A value in the hit itself wins over the kept field of the same name.
            if (!full.contains(it.key())) full[it.key()] = it.value();
        }
    }
    full["trackingId"] = trackingId_;
    auto text = [&](const char* key) {
        auto it = full.find(key);
        return it != full.end() && it->is_string() && !it->get<std::string>().empty();
    };
    // Checked after the merge, so a category or action kept by set() counts as well; an empty or
    // non-string one does not.
    if (full.value("type", "") == "event" && (!text("category") || !text("action"))) {
        Journal::record(kTrackerService, "hit-dropped", {{"hit", full}, {"reason", "event without category or action"}});
        return;
    }
    if (!isValidTrackingId(trackingId_)) {
        Journal::record(kTrackerService, "hit-dropped", {{"hit", full}, {"reason", "invalid tracking id"}});
        return;
    }
    // Journalled before queueing, because enqueue() may dispatch at once and journal that in turn.
    Journal::record(kTrackerService, "hit", full);
    WebAnalytics::shared().enqueue(full);
}

}  // namespace platform
