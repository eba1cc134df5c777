#pragma once
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// One tracker of the web-analytics service: it keeps fields (the screen name) and sends hits.
// Hits are recorded in the journal under "web-analytics" when sent, and dispatched in batches
// by the service (WebAnalytics).
class WebAnalyticsTracker {
public:
    explicit WebAnalyticsTracker(std::string trackingId);

    const std::string& trackingId() const { return trackingId_; }
    // A tracking identifier of the service's form: "WA-", 8 digits, "-", 2 digits.
    static bool isValidTrackingId(const std::string& id);

    // Fields sent with every later hit ("screenName" -> "Live").
    void set(const std::string& field, const std::string& value);

    // An event hit: category and action are required by the service; a hit without them is dropped.
    static nlohmann::json eventHit(const std::string& category, const std::string& action, const std::string& label,
                                   const nlohmann::json& value);
    static nlohmann::json screenViewHit();
    void send(const nlohmann::json& hit);

private:
    std::string trackingId_;
    std::mutex mutex_;
    nlohmann::json fields_ = nlohmann::json::object();
};

}  // namespace platform
