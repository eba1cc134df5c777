#pragma once
#include "foundation/screens/DDBaseViewController.h"

// One video still on the camera's memory card. Camera-bound.
class KSMediaDetailViewController : public DDBaseViewController {
public:
    bool isCameraBoundScreen() const override { return true; }
};
