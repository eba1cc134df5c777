#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/SharedState.h"

namespace platform {

// The process-wide slot of a service: made on first use (once, whatever the thread), and
// emptied by the test's tear-down so the next use starts afresh: each time the slot is filled
// it enlists its reset in SharedState, which TestHome's tear-down runs on the main thread once
// background work is idle. A service that must be finished before it is dropped (its timer
// cancelled, its socket closed) names that `end` where it is made; a reset runs it on the old
// instance, outside the lock. Thread-safe.
template <typename T>
class SharedSlot {
public:
    using End = std::function<void(T&)>;

    SharedSlot() = default;
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;
    ~SharedSlot() { SharedState::withdraw(this); }

    template <typename Make>
    std::shared_ptr<T> get(Make make, End end = nullptr) {
        std::lock_guard lock(mutex_);
        if (!instance_) {
            instance_ = make();
            end_ = std::move(end);
            enlist();
        }
        return instance_;
    }
    // What the slot holds now, without making it (null when empty).
    std::shared_ptr<T> peek() {
        std::lock_guard lock(mutex_);
        return instance_;
    }
    // Puts a given instance in (a test's stand-in, or one made for another region); the old one
    // ends outside the lock, as it is (without the end named when it was made).
    void set(std::shared_ptr<T> instance) {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(instance_, std::move(instance));
            end_ = nullptr;
            if (instance_) enlist();
        }
    }
    // Empties the slot; the old instance is finished with its `end`, then dropped.
    void reset() {
        End end;
        auto old = take(&end);
        if (old && end) end(*old);
    }
    // Empties the slot and hands over what it held (null when empty), for a caller that must
    // finish the old instance (close it) itself.
    std::shared_ptr<T> take() { return take(nullptr); }

private:
    std::shared_ptr<T> take(End* end) {
        std::lock_guard lock(mutex_);
        if (end) *end = std::move(end_);
        end_ = nullptr;
        return std::move(instance_);
    }
    void enlist() {
        SharedState::enlist(this, [this] { reset(); });
    }

    std::mutex mutex_;
    std::shared_ptr<T> instance_;
    End end_;
};

// The one slot of T's process-wide instance (a function-local static of a template: one per T in
// the whole program, whichever file asks).
template <typename T>
SharedSlot<T>& sharedSlot() {
    static SharedSlot<T> slot;
    return slot;
}

}  // namespace platform
