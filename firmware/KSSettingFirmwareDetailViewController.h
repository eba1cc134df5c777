#pragma once
#include "foundation/screens/DDBaseViewController.h"

// The screen of one firmware release. Camera-bound.
class KSSettingFirmwareDetailViewController : public DDBaseViewController {
public:
    // YES when the camera is at hand, so the downloaded firmware may be uploaded to it.
    explicit KSSettingFirmwareDetailViewController(bool canUploadFirmware);

    bool isCameraBoundScreen() const override { return true; }
    bool canUpload() const { return canUpload_; }

private:
    bool canUpload_ = false;
};
