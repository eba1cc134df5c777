#pragma once
#include <functional>
#include <string>

// The phone's side of the camera link for the live view: whether the phone can talk to the
// camera, sending the user to the system's Wi-Fi settings with a reminder to join the camera's
// network, and ending the link. The live view shows the states. Main thread only.
class KSLiveWiFiLink {
public:
    // On the camera's Wi-Fi by the matcher's rule.
    static bool onCameraWiFi();
    // On the camera's Wi-Fi and commands are not blocked.
    static bool canTalkToCamera();
    // Commands may go out again (the user asked to connect).
    static void allowCommands();
    // The permission for the reminder, asked once on systems that need it (8.0 and later).
    static void registerForReminders();
    // Opens the Wi-Fi settings (the system's page for them when it can) and schedules the
    // reminder to join the camera's network 2 s ahead.
    static void openWiFiSettingsWithReminder();
    // The reminder's text, naming the network last matched when there is one. The name is put
    // in by substitution: it comes from the network and is never used as a format.
    static std::string reminderText();
    static void cancelReminder();
    // Ends the camera's lock on this phone (8002); `done` on the main loop whatever the answer.
    static void unlockCamera(std::function<void()> done);
    // Cuts the event socket and blocks commands.
    static void cutOff();
};
