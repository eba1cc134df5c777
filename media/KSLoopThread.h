#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Threads.h"

// The one thread of a decoder loop (read, present, record feed): owns the std::thread, starts
// it under its thread lock, knows its id while the body runs, and joins it on a restart and at
// its end. The loop keeps its own rule for whether a start may go ahead; this only runs it under
// the lock, so two starts, or a start and a join, never race.
//
// Threads: start from any thread but the loop's own (a restart there would join itself); join
// from any thread (on the loop's own it hands the thread to platform::Shutdown, which joins it at
// the process's end); isCurrent from any thread. One lock guards the std::thread; the id is an
// atomic.
class KSLoopThread {
public:
    KSLoopThread() = default;
    ~KSLoopThread() { join(); }
    KSLoopThread(const KSLoopThread&) = delete;
    KSLoopThread& operator=(const KSLoopThread&) = delete;

    // Under the thread lock: asks `admit(ranBefore)` (ranBefore: a thread was started and not
    // joined since) whether a new thread starts; if so, joins the one that ran before, runs
    // `prepare` (may be null) and starts `body` on a new thread. Whether it started.
    bool start(const std::function<bool(bool ranBefore)>& admit, const std::function<void()>& prepare,
               std::function<void()> body) {
        std::lock_guard lock(mutex_);
        if (!admit(thread_.joinable())) {
            return false;
        }
        if (thread_.joinable()) {
            thread_.join();
            id_ = std::thread::id();
        }
        if (prepare) {
            prepare();
        }
        // Nothing of this object is touched once the body has returned: the body may have released
        // the loop's owner, and this object with it (its thread then handed over). The id is
        // cleared where the thread is joined.
        thread_ = std::thread([this, body = std::move(body)] {
            id_ = std::this_thread::get_id();
            body();
        });
        return true;
    }

    // Waits until the thread has left; nothing when none was started or it was joined.
    void join() {
        std::lock_guard lock(mutex_);
        platform::joinOrHandOver(thread_);
        id_ = std::thread::id();
    }

    // The caller runs on the loop's thread, inside its body.
    bool isCurrent() const { return id_.load() == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<std::thread::id> id_{};
};
