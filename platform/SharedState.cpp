#include "platform/SharedState.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/NeverDestroyed.h"

namespace platform {

namespace {

struct EnlistedReset {
    const void* key;
    std::function<void()> reset;
};

struct ResetList {
    std::mutex mutex;
    std::vector<EnlistedReset> entries;  // oldest first
};

// Never destroyed: a slot's instance may still enlist while the process's statics go.
ResetList& resetList() {
    static ResetList& l = neverDestroyed([] { return new ResetList(); });
    return l;
}

}  // namespace

void SharedState::enlist(const void* key, std::function<void()> reset) {
    auto& l = resetList();
    std::function<void()> replaced;  // ends outside the lock
    std::lock_guard lock(l.mutex);
    auto it = std::find_if(l.entries.begin(), l.entries.end(), [key](const EnlistedReset& e) { return e.key == key; });
    if (it != l.entries.end()) {
        replaced = std::move(it->reset);
        l.entries.erase(it);
    }
    l.entries.push_back({key, std::move(reset)});
}

void SharedState::withdraw(const void* key) {
    auto& l = resetList();
    std::function<void()> removed;  // ends outside the lock
    std::lock_guard lock(l.mutex);
    auto it = std::find_if(l.entries.begin(), l.entries.end(), [key](const EnlistedReset& e) { return e.key == key; });
    if (it == l.entries.end()) return;
    removed = std::move(it->reset);
    l.entries.erase(it);
}

void SharedState::resetAll() {
    // A copy, run outside the lock: a reset may make and enlist other state.
    std::vector<EnlistedReset> entries;
    {
        auto& l = resetList();
        std::lock_guard lock(l.mutex);
        entries = l.entries;
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) it->reset();
}

}  // namespace platform
