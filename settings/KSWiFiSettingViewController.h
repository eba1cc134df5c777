#pragma once
#include "foundation/screens/DDBaseViewController.h"

// The screen that shows and changes the camera's Wi-Fi name and passphrase. Camera-bound.
class KSWiFiSettingViewController : public DDBaseViewController {
public:
    bool isCameraBoundScreen() const override { return true; }
};
