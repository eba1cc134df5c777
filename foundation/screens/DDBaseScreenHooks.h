#pragma once
#include <functional>
#include <memory>

#include "platform/HookSlots.h"

namespace platform {
class ViewController;
}

// What the base screens ask of the layers above them. The UI kit sits below the camera link,
// the album and the settings, so it cannot call them; each of those fills in its slot when the
// app starts (and tests fill in what they need). An empty slot gives a harmless answer, which
// the static functions below apply.
//
//   slot                      filled by
//   cameraWiFiCheck           the camera link: whether the phone is on the camera's Wi-Fi
//   cameraDisconnect          the camera link: the command client gives the camera up
//   albumAccessCheck          the album: whether the photo library may be used
//   makeCameraSettingScreen   the settings: a new camera settings screen
struct DDBaseScreenHooks : platform::HookSlots<DDBaseScreenHooks> {
    std::function<bool()> cameraWiFiCheck;
    std::function<void()> cameraDisconnect;
    std::function<bool()> albumAccessCheck;
    std::function<std::shared_ptr<platform::ViewController>()> makeCameraSettingScreen;

    // Empty: the phone counts as on the camera's Wi-Fi, so nothing is sent back.
    static bool isOnCameraWiFi();
    // Empty: nothing to mark.
    static void markCameraDisconnected();
    // Empty: access counts as granted (the library asks the user itself).
    static bool albumHasAccessRights();
    // Empty: no screen.
    static std::shared_ptr<platform::ViewController> cameraSettingScreen();
};
