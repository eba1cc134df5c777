#pragma once
#include "foundation/screens/DDBaseViewController.h"

// Carries the downloaded firmware to the camera and follows its update. Camera-bound. It
// follows the camera's events itself: the base's lost-link and busy-camera reactions do not
// run here, since the camera drops its link and reports busy while it updates.
class FirmwareUploadViewController : public DDBaseViewController {
public:
    bool isCameraBoundScreen() const override { return true; }
    void cameraNotification(const platform::Notification& notification) override;
};
