#pragma once

// Fills in what the live view asks of the firmware update: the firmware detail screen and the
// key of the finished download's record, once its image is checked (none while it is not ready).
// The app calls it at start-up.
class KSLiveViewFirmwareHooks {
public:
    static void install();
};
