#pragma once
#include <functional>
#include <memory>

namespace platform {
class ViewController;
}

// What the base screens ask of the layers above them. The UI kit sits below the camera link,
// the album and the settings, so it cannot call them; each of those fills in its slot when the
// app starts (and tests fill in what they need). An empty slot gives a harmless answer.
//
//   slot                      filled by
//   isOnCameraWiFi            the camera link: whether the phone is on the camera's Wi-Fi
//   markCameraDisconnected    the camera link: the command client gives the camera up
//   albumHasAccessRights      the album: whether the photo library may be used
//   makeCameraSettingScreen   the settings: a new camera settings screen
//
// Main thread only, like the screens that use it.
class DDBaseScreenHooks {
public:
    using Check = std::function<bool()>;
    using Action = std::function<void()>;
    using ScreenFactory = std::function<std::shared_ptr<platform::ViewController>()>;

    static void setCameraWiFiCheck(Check check);
    static void setCameraDisconnect(Action action);
    static void setAlbumAccessCheck(Check check);
    static void setCameraSettingScreenFactory(ScreenFactory factory);
    // Tests: every slot empty again.
    static void reset();

    // Empty: the phone counts as on the camera's Wi-Fi, so nothing is sent back.
    static bool isOnCameraWiFi();
    // Empty: nothing to mark.
    static void markCameraDisconnected();
    // Empty: access counts as granted (the library asks the user itself).
    static bool albumHasAccessRights();
    // Empty: no screen.
    static std::shared_ptr<platform::ViewController> makeCameraSettingScreen();
};
