#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;   // identity only
    nlohmann::json object;          // the notification's object (null when none)
    nlohmann::json userInfo;        // extra values (null when none)
};

// Observers by name, optionally only for one sender, removed by token or by owner.
// Posting is synchronous: observers run on the posting thread, in order of registration.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    // Tests: drop every observer.
    static void resetShared();

    // owner may be null (then remove by token); sender null observes every sender.
    Token addObserver(const void* owner, const std::string& name, Handler handler, const void* sender = nullptr);
    void removeObserver(Token token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    bool hasObserver(const void* owner, const std::string& name) const;

    void post(const Notification& n);
    void post(const std::string& name, const nlohmann::json& object = nullptr, const void* sender = nullptr,
              const nlohmann::json& userInfo = nullptr);

private:
    struct Entry {
        Token token;
        const void* owner;
        std::string name;
        const void* sender;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace platform
