#pragma once
#include "foundation/screens/DDBaseViewController.h"

// The older firmware information screen. Camera-bound.
class FirmwareUpdateViewController : public DDBaseViewController {
public:
    bool isCameraBoundScreen() const override { return true; }
};
