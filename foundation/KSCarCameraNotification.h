#pragma once

// The notification by which the camera's event socket reaches every screen: posted by the
// socket server for each message, with the message's type under kTypeKey.
struct KSCarCameraNotification {
    static constexpr const char* kName = "car_camera_notification";
    static constexpr const char* kTypeKey = "car_camera_notification_type";
    // The types: a message from the camera, and the connection lost.
    static constexpr const char* kTypePush = "car_camera_push_notification";
    static constexpr const char* kTypeConnectFailed = "car_camera_connect_failed";
};
