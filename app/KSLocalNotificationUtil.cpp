/*
 * Schedules a reminder marked by a key in its user information and later finds it again by that
 * key, so the caller has no handle to keep between the two calls.
 */
#include "app/KSLocalNotificationUtil.h"

#include <chrono>

#include "platform/Locale.h"
#include "platform/services/LocalNotificationCenter.h"

void KSLocalNotificationUtil::registerLocalNotification(std::int64_t seconds, const std::string& alertBodyString) {
    platform::LocalNotification n;
    n.fireDate = platform::WallClock::now() + std::chrono::seconds(seconds);
    n.timeZone = platform::TimeZone::defaultId();
    n.alertBody = alertBodyString;
    n.userInfo = {{kNotificationKey, kNotificationValue}};
    auto& center = platform::LocalNotificationCenter::shared();
    // Where settings cannot be registered this step is skipped, and the reminder is scheduled all
    // the same.
    if (center.canRegisterSettings())
        center.registerSettings(platform::LocalNotificationCenter::Badge | platform::LocalNotificationCenter::Alert);
    center.schedule(std::move(n));
}

void KSLocalNotificationUtil::cancelLocalNotification() { cancelLocalNotificationWithKey(kNotificationKey); }

void KSLocalNotificationUtil::cancelLocalNotificationWithKey(const std::string& key) {
    auto& center = platform::LocalNotificationCenter::shared();
    // Setting 1 and then 0 clears the badge even when it already reads 0.
    center.setBadgeNumber(1);
    center.setBadgeNumber(0);
    for (const auto& n : center.scheduled()) {
        // The order of the tests matters: contains comes before the lookup because reading a
        // missing key of a const JSON object is undefined.
        if (n.userInfo.is_object() && n.userInfo.contains(key) && !n.userInfo[key].is_null()) {
            center.cancel(n);
            break;
        }
    }
}
