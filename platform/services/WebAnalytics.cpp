/*
 * Collects hits in a mutex-guarded queue and empties it on a repeating main-loop timer or, with an
 * interval of 0 or less, at each enqueue(). Trackers are created on demand by id and hand their
 * hits back through enqueue(). dispatch() only clears the queue and journals how many hits it
 * held.
 */
#include "platform/services/WebAnalytics.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/SharedSlot.h"

namespace platform {

namespace {
constexpr const char* kAnalyticsService = "web-analytics";
constexpr double kDefaultDispatchSeconds = 120;

}  // namespace

struct WebAnalytics::Impl {
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<WebAnalyticsTracker>> trackers;
    std::shared_ptr<WebAnalyticsTracker> defaultTracker;
    std::vector<nlohmann::json> queue;
    double interval = kDefaultDispatchSeconds;
    // 0 stands for no timer running.
    RunLoop::TimerId timer = 0;
};

WebAnalytics& WebAnalytics::shared() {
    return *sharedSlot<WebAnalytics>().get([] { return std::make_shared<WebAnalytics>(); });
}

// Going through the setter starts the timer and journals the default interval.
WebAnalytics::WebAnalytics() : impl_(std::make_unique<Impl>()) { setDispatchInterval(kDefaultDispatchSeconds); }

WebAnalytics::~WebAnalytics() {
    // The timer's closure holds a bare this, so it must not outlive the object.
    if (impl_->timer) RunLoop::main().cancel(impl_->timer);
}

void WebAnalytics::setTrackUncaughtExceptions(bool on) {
    Journal::record(kAnalyticsService, "configure", {{"trackUncaughtExceptions", on}});
}

void WebAnalytics::setDispatchInterval(double seconds) {
    Journal::record(kAnalyticsService, "configure", {{"dispatchInterval", seconds}});
    std::lock_guard lock(impl_->mutex);
    impl_->interval = seconds;
    // The old timer goes first, so that there is at most one; hits already queued stay queued.
    if (impl_->timer) RunLoop::main().cancel(impl_->timer);
    impl_->timer = 0;
    if (seconds > 0) {
        auto every = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds));
        impl_->timer = RunLoop::main().every(every, [this] { dispatch(); });
    }
}

void WebAnalytics::setLogLevel(int level) { Journal::record(kAnalyticsService, "configure", {{"logLevel", level}}); }

std::shared_ptr<WebAnalyticsTracker> WebAnalytics::trackerWithTrackingId(const std::string& trackingId) {
    std::lock_guard lock(impl_->mutex);
    // Inserts an empty pointer for an unknown id, so a repeated id gets the same tracker; an
    // invalid id gets one too and is only marked in the journal.
    auto& t = impl_->trackers[trackingId];
    if (!t) {
        t = std::make_shared<WebAnalyticsTracker>(trackingId);
        Journal::record(kAnalyticsService, "tracker",
                        {{"trackingId", trackingId}, {"valid", WebAnalyticsTracker::isValidTrackingId(trackingId)}});
    }
    if (!impl_->defaultTracker) impl_->defaultTracker = t;
    return t;
}

std::shared_ptr<WebAnalyticsTracker> WebAnalytics::defaultTracker() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->defaultTracker;
}

void WebAnalytics::enqueue(const nlohmann::json& hit) {
    bool now;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->queue.push_back(hit);
        now = impl_->interval <= 0;
    }
    // Called outside the block because dispatch() locks the same mutex.
    if (now) dispatch();
}

std::size_t WebAnalytics::dispatch() {
    std::size_t n;
    {
        // Counting and clearing under one lock means a hit queued meanwhile is either counted here
        // or left for the next dispatch.
        std::lock_guard lock(impl_->mutex);
        n = impl_->queue.size();
        impl_->queue.clear();
    }
    if (n > 0) Journal::record(kAnalyticsService, "dispatch", {{"hits", n}});
    return n;
}

std::size_t WebAnalytics::queuedHits() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->queue.size();
}

}  // namespace platform
