#pragma once
#include <cstdint>
#include <string>

// The app's one kind of local notification: the reminder that brings the user back to the app
// after joining the camera's Wi-Fi in the system settings. Main thread only.
class KSLocalNotificationUtil {
public:
    // The user-information pair that marks the app's own notifications.
    static constexpr const char* kNotificationKey = "car_camera_local_notification_key";
    static constexpr const char* kNotificationValue = "car_camera_local_notification";

    // Schedules the reminder the given seconds from now with the body text (no sound, no badge),
    // registering the badge and alert settings first.
    static void registerLocalNotification(std::int64_t seconds, const std::string& alertBodyString);
    // cancelLocalNotificationWithKey with the app's key.
    static void cancelLocalNotification();
    // Clears the badge, then cancels the first scheduled notification whose user information holds
    // a value for the key (at most one per call).
    static void cancelLocalNotificationWithKey(const std::string& key);
};
