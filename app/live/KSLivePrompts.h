#pragma once
#include <functional>
#include <optional>
#include <string>

// The live view's decisions about its prompts after the camera's settings answer: the offer of
// a downloaded firmware newer than the camera's, or else (once, until the user has changed it)
// the reminder to change the camera's Wi-Fi password. The live view shows the alerts and opens
// the screens. Main thread only.
class KSLivePrompts {
public:
    enum class Prompt { Firmware, WiFiPassword };
    using PromptAnswer = std::function<void(Prompt)>;
    // The prompt the settings answer leads to: the firmware only with a card in the camera.
    // Answered on the main loop, once the firmware's image is checked.
    static void afterSettings(const std::optional<std::string>& version, bool hasCard, PromptAnswer done);
    // A finished firmware download (recorded under the key derived from the camera's serial
    // number) newer than `version`, whose image was checked against its digest; false without a
    // version, a record or a sound image, and while a download is under way. Answered on the
    // main loop.
    static void checkNewerSavedFirmware(const std::optional<std::string>& version, std::function<void(bool)> done);
    // Whether the Wi-Fi password reminder is still to be offered, and the user's "not now",
    // after which it never is again.
    static bool offersWiFiPasswordChange();
    static void declineWiFiPasswordChange();
};
