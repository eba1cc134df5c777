#pragma once
#include <optional>
#include <string>

// The live view's decisions about its prompts after the camera's settings answer: the offer of
// a downloaded firmware newer than the camera's, or else (once, until the user has changed it)
// the reminder to change the camera's Wi-Fi password. The live view shows the alerts and opens
// the screens. Main thread only.
class KSLivePrompts {
public:
    enum class Prompt { Firmware, WiFiPassword };
    // The prompt the settings answer leads to: the firmware only with a card in the camera.
    static Prompt afterSettings(const std::optional<std::string>& version, bool hasCard);
    // A finished firmware download (recorded under the key derived from the camera's serial
    // number) newer than `version`; false without a version or a record.
    static bool hasNewerSavedFirmware(const std::optional<std::string>& version);
    // Whether the Wi-Fi password reminder is still to be offered, and the user's "not now",
    // after which it never is again.
    static bool offersWiFiPasswordChange();
    static void declineWiFiPasswordChange();
};
