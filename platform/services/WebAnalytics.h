#pragma once
#include <memory>
#include <string>

#include "platform/services/WebAnalyticsTracker.h"

namespace platform {

// Stand-in for the web-analytics service the app uses outside China: its configuration
// (uncaught-exception reports, dispatch interval, log level) and its trackers; the first tracker
// made becomes the default one. Sent hits wait in a queue that is dispatched every dispatch
// interval on the main run loop (virtual time in tests). Recorded under "web-analytics".
class WebAnalytics {
public:
    static WebAnalytics& shared();

    WebAnalytics();
    ~WebAnalytics();
    WebAnalytics(const WebAnalytics&) = delete;
    WebAnalytics& operator=(const WebAnalytics&) = delete;

    void setTrackUncaughtExceptions(bool on);
    // Seconds between dispatches; 0 or less dispatches each hit at once.
    void setDispatchInterval(double seconds);
    void setLogLevel(int level);
    std::shared_ptr<WebAnalyticsTracker> trackerWithTrackingId(const std::string& trackingId);
    std::shared_ptr<WebAnalyticsTracker> defaultTracker() const;

    // Used by trackers: queues a hit for the next dispatch.
    void enqueue(const nlohmann::json& hit);
    // Sends what is queued now; answers the number of hits sent.
    std::size_t dispatch();
    std::size_t queuedHits() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
