#pragma once
#include <functional>
#include <string>

// Removing a file from the camera's memory card for the detail screens, by the camera's own
// path (backslashes kept; the command set escapes it): any file with 4003, an emergency video
// by taking its lock off with 4009, which removes it as well. Each answer comes once, on the
// main loop, as removed or not (a refusal or no answer at all). The screens keep the question,
// the waiting indicator, the catalogue and the way back. Main thread only.
class KSCameraFileRemoval {
public:
    using Done = std::function<void(bool removed)>;

    static void removeFile(const std::string& cameraPath, Done done);
    static void removeFileLock(const std::string& cameraPath, Done done);
};
