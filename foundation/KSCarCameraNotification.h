#pragma once
#include <nlohmann/json_fwd.hpp>

// The notification by which the camera's event socket reaches every screen: posted by the
// socket server for each message, with the message's type under kTypeKey.
struct KSCarCameraNotification {
    static constexpr const char* kName = "car_camera_notification";
    static constexpr const char* kTypeKey = "car_camera_notification_type";
    // The types: a message from the camera, and the connection lost.
    static constexpr const char* kTypePush = "car_camera_push_notification";
    static constexpr const char* kTypeConnectFailed = "car_camera_connect_failed";
    // The camera's own reports (recording, firmware update) come as command 3020 with a status.
    static constexpr int kCameraReportCmd = 3020;
    // Its statuses: the camera is busy, done again (a video was saved), its card failed.
    static constexpr int kReportBusy = 8;
    static constexpr int kReportVideoSaved = 9;
    static constexpr int kReportCardError = -9;
    // The firmware update's: installing the uploaded image, installed (the camera restarts), the
    // update needs external power, the update failed.
    static constexpr int kReportUpdateInstalling = 10;
    static constexpr int kReportUpdateInstalled = 11;
    static constexpr int kReportUpdateNeedsPower = -29;
    static constexpr int kReportUpdateFailed = -28;

    // An event's "Cmd" and "Status" as integers (0 when missing or not a number).
    static int cmd(const nlohmann::json& event);
    static int status(const nlohmann::json& event);
};
