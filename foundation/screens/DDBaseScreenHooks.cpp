#include "foundation/screens/DDBaseScreenHooks.h"

#include "platform/ui/ViewController.h"

// Each call runs a copy of its slot, so a slot may be refilled while it runs.

bool DDBaseScreenHooks::isOnCameraWiFi() {
    auto check = shared().cameraWiFiCheck;
    return check ? check() : true;
}

void DDBaseScreenHooks::markCameraDisconnected() {
    if (auto action = shared().cameraDisconnect) action();
}

bool DDBaseScreenHooks::albumHasAccessRights() {
    auto check = shared().albumAccessCheck;
    return check ? check() : true;
}

std::shared_ptr<platform::ViewController> DDBaseScreenHooks::cameraSettingScreen() {
    auto factory = shared().makeCameraSettingScreen;
    return factory ? factory() : nullptr;
}
