#pragma once
#include <memory>
#include <string>
#include <vector>

#include "UIKitFixture.h"
#include "foundation/screens/DDBaseViewController.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "platform/ui/TabBarController.h"

// For the base screens' tests: the UI kit's fixture, plus the app's shape (a tab bar of five
// tabs, each a navigation controller with a plain root) in the main window, the screens' hooks
// emptied, and readers for what the screens put into the window.
class ScreensFixture : public UIKitFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Five tabs as the app has them, shown in the main window; tab 0 selected.
    void installTabs();
    KSBaseNavigationController& nav(std::size_t tab) const;
    // Pushes without animation and lets the screens settle.
    void push(std::size_t tab, const std::shared_ptr<platform::ViewController>& vc);
    void select(std::size_t tab);

    static void postCameraEvent(const std::string& cmd, const std::string& status);
    static void postConnectFailed();
    static void postNetworkChanged();

    // The busy-camera overlays standing directly in the main window.
    std::size_t overlaysInWindow() const;
    // The texts of the toasts in the main window.
    std::vector<std::string> toasts() const;
    static std::string L(const std::string& key);

    std::shared_ptr<platform::TabBarController> tabs;
    std::vector<std::shared_ptr<KSBaseNavigationController>> navs;
};

// A screen whose class answers the base's questions as a test sets them, and that counts the
// hooks the base calls.
class ProbeScreen : public DDBaseViewController {
public:
    explicit ProbeScreen(bool cameraBound = false, bool lostLinkToast = true)
        : cameraBound_(cameraBound), lostLinkToast_(lostLinkToast) {}
    bool isCameraBoundScreen() const override { return cameraBound_; }
    bool showsLostLinkToast() const override { return lostLinkToast_; }
    void cameraNotification(const platform::Notification& n) override {
        ++cameraEvents;
        DDBaseViewController::cameraNotification(n);
    }
    void baseNetworkDidChange() override {
        ++networkChanges;
        DDBaseViewController::baseNetworkDidChange();
    }
    void baseConnectCameraFailed() override { ++connectFailures; }

    int cameraEvents = 0, networkChanges = 0, connectFailures = 0;

private:
    bool cameraBound_, lostLinkToast_;
};
