#pragma once

namespace platform {
class Button;
}
class KSCameraStreamFullView;

// What the full-screen overlay reports to the live view.
class KSCameraStreamFullViewDelegate {
public:
    virtual ~KSCameraStreamFullViewDelegate() = default;
    // The user asks to leave full screen.
    virtual void cameraStreamFullView(KSCameraStreamFullView& view) = 0;
    // The user tapped the capture button.
    virtual void cameraStreamFullView(KSCameraStreamFullView& view, platform::Button& recordButton) = 0;
};
