#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/SharedState.h"

namespace platform {

// The process-wide slot of a service: made on first use (once, whatever the thread). Each time
// it is filled it enlists its reset in SharedState, which the test's tear-down runs on the main
// thread once background work is idle, so the next use starts afresh. A service that must be
// finished before it is dropped (a timer cancelled, a socket closed) names that `end` where it
// is made; a reset runs it on the old instance outside the lock. Thread-safe.
template <typename T>
class SharedSlot {
public:
    using End = std::function<void(T&)>;
    ~SharedSlot() { SharedState::withdraw(this); }

    template <typename Make>
    std::shared_ptr<T> get(Make make, End end = nullptr) {
        std::lock_guard lock(mutex_);
        if (!instance_) fill(make(), std::move(end));
        return instance_;
    }
    // What the slot holds now, without making it (null when empty).
    std::shared_ptr<T> peek() {
        std::lock_guard lock(mutex_);
        return instance_;
    }
    // Puts a given instance in (a test's stand-in, or one made for another region); the old one
    // ends outside the lock, as it is (without its `end`).
    void set(std::shared_ptr<T> instance) {
        std::unique_lock lock(mutex_);
        auto old = std::exchange(instance_, nullptr);
        if (instance) fill(std::move(instance), nullptr);
        lock.unlock();
    }
    // Empties the slot; the old instance is finished with its `end`, then dropped.
    void reset() {
        std::unique_lock lock(mutex_);
        auto old = std::move(instance_);
        auto end = std::exchange(end_, nullptr);
        lock.unlock();
        if (old && end) end(*old);
    }
    // Empties the slot and hands over what it held (null when empty) unfinished, for a caller
    // that finishes the old instance itself.
    std::shared_ptr<T> take() {
        std::lock_guard lock(mutex_);
        end_ = nullptr;
        return std::move(instance_);
    }

private:
    void fill(std::shared_ptr<T> instance, End end) {
        instance_ = std::move(instance);
        end_ = std::move(end);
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
