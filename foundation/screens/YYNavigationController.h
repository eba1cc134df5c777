#pragma once
#include <memory>

#include "platform/ui/NavigationController.h"

// A navigation controller that lets its top screen decide the orientation.
class YYNavigationController : public platform::NavigationController {
public:
    using NavigationController::NavigationController;

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
};
