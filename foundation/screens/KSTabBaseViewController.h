#pragma once
#include <atomic>
#include <memory>

#include "foundation/screens/DDBaseViewController.h"

// The base of the two tab roots that drive the camera (the live view and the album tab
// root): the app's navigation-bar colour on every appearance, and a few empty hooks.
class KSTabBaseViewController : public DDBaseViewController {
public:
    void viewWillAppear(bool animated) override;
    // Shows the navigation bar in red 29, green 73, blue 123, opaque and not translucent.
    void setUpNavigationBar();

    virtual void showSelf() {}
    virtual void hideSelf() {}
    // The Bluetooth LE link reports to its delegate through these.
    virtual void bleDidConnect() {}
    virtual void bleDidDisconnect() {}

    bool isShow() const { return isShow_; }
    void setIsShow(bool s) { isShow_ = s; }
    const std::shared_ptr<KSTabBaseViewController>& preKSTabBaseViewController() const { return pre_; }
    void setPreKSTabBaseViewController(std::shared_ptr<KSTabBaseViewController> p) { pre_ = std::move(p); }

private:
    std::atomic<bool> isShow_{false};
    std::shared_ptr<KSTabBaseViewController> pre_;
};
