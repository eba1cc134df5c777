#pragma once
#include <optional>

#include "platform/Image.h"

// What a script runner needs of the host the app runs in (the headless runner, the desktop
// window, a test): letting time pass and taking a picture of the screen.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Lets the app run for `seconds` (its main loop, and the window's events and frames);
    // false when the host was told to stop on the way (the window closed, a signal).
    virtual bool pass(double seconds) = 0;
    // What the screen shows now; nothing when no picture can be had.
    virtual std::optional<platform::Image> capture() = 0;
};
