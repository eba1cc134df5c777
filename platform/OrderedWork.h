#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class SerialQueue;

// Jobs run one at a time on a thread of its own, in the order they were asked for, so a job
// asked for after another always runs after it. The work counts the jobs queued or running:
// the asker sees when everything it asked for has finished (idle()) without waiting. A job's
// captures are released before it counts as finished.
//
// stop() runs what is queued, then joins the thread; a job asked for after it is dropped. The
// destructor stops. stop() and the destructor must not run on the work's own thread (a job
// must not own its work).
class OrderedWork {
public:
    explicit OrderedWork(std::string label);
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Thread-safe. Dropped (and released at once) after stop().
    void async(std::function<void()> job);
    // Thread-safe: jobs asked for and not yet finished.
    int pending() const { return pending_.load(); }
    // Thread-safe: every job asked for so far has finished.
    bool idle() const { return pending_.load() == 0; }
    // Thread-safe, except from a job: runs what is queued and joins. Later calls do nothing.
    void stop();
    bool isStopped() const;

private:
    std::atomic<int> pending_{0};
    mutable std::mutex mutex_;  // guards queue_ and stopped_
    bool stopped_ = false;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace platform
