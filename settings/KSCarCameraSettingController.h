#pragma once
#include "foundation/screens/DDBaseViewController.h"

// The screen of the connected camera's settings. Camera-bound; the tab bar is hidden while it
// is pushed.
class KSCarCameraSettingController : public DDBaseViewController {
public:
    KSCarCameraSettingController();

    bool isCameraBoundScreen() const override { return true; }

    // Lets the UI kit's screens that offer the camera settings (the paged container) make this
    // screen; the app calls it at start-up.
    static void installBaseScreenHook();
};
