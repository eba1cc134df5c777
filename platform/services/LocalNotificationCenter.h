#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Locale.h"

namespace platform {

// A local notification as the app hands it to the system.
struct LocalNotification {
    std::string identifier;                  // given by the centre when it is scheduled
    SystemTime fireDate{};
    std::string timeZone;                    // the zone the fire date is read in; "" = floating
    std::chrono::seconds repeatInterval{0};  // 0: fires once
    std::string alertBody;
    std::string soundName;                   // "" = no sound
    std::optional<int> badgeNumber;          // the app's badge when it fires; none = unchanged
    nlohmann::json userInfo;                 // null when none
};

// Stand-in for the system's local notifications: scheduled notifications fire on the main run
// loop at their date (virtual time in tests), are kept across launches like the phone keeps
// them, and are either received by the app (a receive handler is set: the app is running) or
// presented by the system (the alert when alerts are allowed, the badge when badges are).
// Every request is recorded in the journal under "local-notifications".
class LocalNotificationCenter {
public:
    enum Type { Badge = 1 << 0, Sound = 1 << 1, Alert = 1 << 2 };
    using Handler = std::function<void(const LocalNotification&)>;

    static LocalNotificationCenter& shared();
    // Tests: drop the centre and its timers; the next shared() reads the kept state again.
    static void resetShared();

    LocalNotificationCenter();
    ~LocalNotificationCenter();
    LocalNotificationCenter(const LocalNotificationCenter&) = delete;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = delete;

    // The system offers the registration of notification settings (the phones the app runs on do).
    bool canRegisterSettings() const { return true; }
    void registerSettings(int types, const nlohmann::json& categories = nullptr);
    int registeredTypes() const;

    // Answers the identifier given to the notification.
    std::string schedule(LocalNotification notification);
    // The scheduled notifications, in the order they were scheduled.
    std::vector<LocalNotification> scheduled() const;
    // Cancels by identifier; an unknown one is ignored.
    void cancel(const LocalNotification& notification);
    void cancelAll();

    int badgeNumber() const;
    void setBadgeNumber(int number);

    void setReceiveHandler(Handler handler);
    // What the system presented while the app was not there to receive it, oldest first.
    std::vector<LocalNotification> presented() const;

private:
    void fire(const std::string& identifier);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
