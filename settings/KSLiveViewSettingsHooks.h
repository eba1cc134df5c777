#pragma once

// Fills in what the live view asks of the settings: the camera Wi-Fi screen (offered by the
// password prompt) and the paged guide its help button and connection-guide link open. The app calls it at start-up.
class KSLiveViewSettingsHooks {
public:
    static void install();
};
