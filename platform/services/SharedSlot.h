#pragma once
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// The process-wide slot of a service: made on first use (once, whatever the thread), and
// emptied by tests so the next use starts afresh. The old instance ends outside the lock.
template <typename T>
class SharedSlot {
public:
    template <typename Make>
    std::shared_ptr<T> get(Make make) {
        std::lock_guard lock(mutex_);
        if (!instance_) instance_ = make();
        return instance_;
    }
    // What the slot holds now, without making it (null when empty).
    std::shared_ptr<T> peek() {
        std::lock_guard lock(mutex_);
        return instance_;
    }
    // Puts a given instance in (a test's stand-in, or one made for another region); the old one
    // ends outside the lock.
    void set(std::shared_ptr<T> instance) {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(instance_, std::move(instance));
        }
    }
    void reset() { take(); }
    // Empties the slot and hands over what it held (null when empty), for a caller that must
    // finish the old instance (close it) itself.
    std::shared_ptr<T> take() {
        std::lock_guard lock(mutex_);
        return std::move(instance_);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<T> instance_;
};

// The one slot of T's process-wide instance (a function-local static of a template: one per T in
// the whole program, whichever file asks).
template <typename T>
SharedSlot<T>& sharedSlot() {
    static SharedSlot<T> slot;
    return slot;
}

}  // namespace platform
