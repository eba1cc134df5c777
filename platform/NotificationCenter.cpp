/*
 * Keeps observers in one list in order of registration and hands each posted notification to those
 * whose name and sender match. Adding, removing and posting share one mutex, but handlers run with
 * it released, so a handler may add, remove or post in turn. Each entry has a shared flag that
 * removal clears, which is how a post already under way learns of it.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

#include "platform/NeverDestroyed.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: an object ended at exit may still remove its observers. Tests empty it
    // in place (resetShared).
    static NotificationCenter& center = neverDestroyed([] { return new NotificationCenter(); });
    return center;
}

void NotificationCenter::resetShared() {
    auto& c = defaultCenter();
    std::lock_guard lock(c.mutex_);
    // A post under way holds its own pointers to these flags, so clearing the list alone would not
    // stop it.
    for (auto& e : c.entries_) *e.alive = false;
    c.entries_.clear();
}

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler,
                                                          const void* sender) {
    std::lock_guard lock(mutex_);
    Token t = next_++;
    entries_.push_back(
        Entry{t, owner, name, sender, std::make_shared<Handler>(std::move(handler)), std::make_shared<bool>(true)});
    return t;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](Entry& e) {
        if (e.token != token) return false;
        *e.alive = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* owner) {
    // Entries added without an owner store null, so a null here would otherwise match them all.
    if (!owner) return;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](Entry& e) {
        if (e.owner != owner) return false;
        *e.alive = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    if (!owner) return;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](Entry& e) {
        if (e.owner != owner || e.name != name) return false;
        *e.alive = false;
        return true;
    });
}

bool NotificationCenter::hasObserver(const void* owner, const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::pair<std::shared_ptr<Handler>, std::shared_ptr<bool>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e.name != n.name) continue;
            // An entry with a sender also skips posts whose sender is null.
            if (e.sender && e.sender != n.sender) continue;
            // The shared pointer keeps a handler alive while it runs, even if it removes itself.
            // Observers added during the post are not in this list and first hear the next one.
            targets.emplace_back(e.handler, e.alive);
        }
    }
    // An observer removed by an earlier one during this post is not called.
    for (auto& [handler, alive] : targets) {
        bool stillThere;
        {
            // The flag is a plain bool, so it is read under the mutex that removal writes it
            // under.
            std::lock_guard lock(mutex_);
            stillThere = *alive;
        }
        if (stillThere) (*handler)(n);
    }
}

void NotificationCenter::post(const std::string& name, const nlohmann::json& object, const void* sender,
                              const nlohmann::json& userInfo) {
    post(Notification{name, sender, object, userInfo});
}

}  // namespace platform
