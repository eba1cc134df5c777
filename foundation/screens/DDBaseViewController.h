#pragma once
#include <memory>
#include <optional>
#include <string>

#include "foundation/KSCarCameraNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace platform {
class BarButtonItem;
class Button;
class ProgressHUD;
class View;
}  // namespace platform

class LGTipsView;

// The base of almost every screen of the app. It gives each the same frame of behaviour:
// portrait only with a light status bar; navigation-bar buttons built a few standard ways,
// whose tag picks the back, back-to-root or dismiss action; one waiting indicator; and, while
// the screen is visible, one reaction for all screens to the camera's events and to network
// changes: the busy-camera overlay, the lost-link toast, and sending camera-bound screens back
// when the camera is gone. Subclasses refine it through the virtual hooks below.
//
// What the base needs of higher layers (is the phone on the camera's Wi-Fi, give the camera
// up, may the photo library be used) goes through DDBaseScreenHooks.
class DDBaseViewController : public platform::ViewController, public platform::GestureRecognizerDelegate {
public:
    // Tags of the left navigation button that pick its action.
    static constexpr int kNavTagBack = -1001;
    static constexpr int kNavTagBackToRoot = -1002;
    static constexpr int kNavTagDismiss = -1003;
    // The accessibility identifier of those standard left buttons.
    static constexpr const char* kNavBackIdentifier = "nav.back";
    // The busy-camera overlay leaves the window after this long at most.
    static constexpr double kTipsViewTimeout = 15.0;

    // What the screen listens to while it is visible.
    static constexpr const char* kNetworkChangedNotification = "network changed 124";
    static constexpr const char* kStartCameraSuccessKey = "user_default_start_camera_success";

    DDBaseViewController();
    ~DDBaseViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::OrientationMaskPortrait; }
    platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return platform::InterfaceOrientation::Portrait;
    }
    platform::StatusBarStyle preferredStatusBarStyle() const override { return platform::StatusBarStyle::LightContent; }

    // ---- Navigation-bar buttons. Every left button ends in baseSetDefaultNavLeftButtonWithCustomButton,
    // every right one in baseSetDefaultNavRightButtonWithCustomButton.
    void baseSetDefaultNavRightButtonIsEmpty();
    void baseSetDefaultNavRightButtonWithTitle(const std::string& title);
    void baseSetDefaultNavRightButtonWithImageName(const std::string& imageName);
    void baseSetDefaultNavRightButtonWithCustomButton(std::shared_ptr<platform::Button> button);
    void baseSetDefaultNavLeftButtonIsDismiss();
    void baseSetDefaultNavLeftButtonIsBackToRoot();
    // A 10 x 10 button without action: hides the platform's back button.
    void baseSetDefaultNavLeftButtonIsEmpty();
    void baseSetDefaultNavLeftButtonIsBack();
    void baseSetDefaultNavLeftButtonIsBackWithTitle(const std::string& title);
    void baseSetDefaultNavLeftButtonWithTitle(const std::string& title);
    void baseSetDefaultNavLeftButtonWithImageName(const std::string& imageName,
                                                  const std::optional<std::string>& highlightedImageName);
    void baseSetDefaultNavLeftButtonWithImageName(const std::string& imageName);
    void baseSetDefaultNavLeftButtonWithCustomButton(std::shared_ptr<platform::Button> button);
    // Keeps the swipe back working after a custom left button replaced the back button.
    void baseInteractivePopGestureRecognizerEnableReset();
    void baseInteractivePopGestureRecognizerEnable(bool enable);
    // By the sender's tag: -1001 pops, -1002 pops to the root, -1003 dismisses; others nothing.
    virtual void baseNavLeftButtonPressed(platform::Button& sender);
    virtual void baseNavRightButtonPressed(platform::Button& sender);

    // ---- Waiting indicator: one per screen.
    // Nothing while an indicator is shown; otherwise showWaitingWithView with this screen's view.
    void showWaiting(const std::string& text);
    // A new indicator sized to the view, in this screen's view. One already shown is replaced.
    void showWaitingWithView(const std::string& text, platform::View& view);
    // The same, with the indicator added to the given view.
    void showWaitingInView(const std::string& text, platform::View& view);
    void showHttpWaiting();
    void hideWaiting();

    // ---- Camera events and network changes (observed from will-appear to will-disappear).
    virtual void cameraNotification(const platform::Notification& notification);
    virtual void baseNetworkDidChange();
    // Called on a lost camera link.
    virtual void baseConnectCameraFailed() {}
    virtual void baseRegisterNetworkNotification() {}
    virtual void baseRemoveNetworkNotification() {}
    // Puts this screen's busy-camera overlay into the main window and removes it 15 s later.
    void addTipsViewToWindow();
    void removeTipsViewFromeSupperView();

    // ---- Modal views and photo access.
    // Closes every open block alert and action sheet of every window; none of their blocks runs.
    void closeModalView();
    void dismissActionSheetAndAletrtViewInView(platform::View& view);
    // Whether the photo library may be used; on false an alert offers the system settings.
    bool hasAlbumAccessRight();

    // ---- What the base asks of the screen's class.
    // Camera-bound screens only make sense while the camera is linked: they go back when it is
    // lost. The nine such classes (and their subclasses) answer true.
    virtual bool isCameraBoundScreen() const { return false; }
    // The live view and the album tab root show no lost-link toast of the base.
    virtual bool showsLostLinkToast() const { return true; }

    // ---- Fields.
    const std::shared_ptr<LGTipsView>& tipsView() const { return tipsView_; }
    void setTipsView(std::shared_ptr<LGTipsView> v) { tipsView_ = std::move(v); }
    const std::shared_ptr<platform::ProgressHUD>& hud() const { return hud_; }
    const std::shared_ptr<platform::BarButtonItem>& baseButtonItemRight() const { return baseButtonItemRight_; }
    const std::shared_ptr<platform::BarButtonItem>& baseButtonItemLeft() const { return baseButtonItemLeft_; }

protected:
    // A weak handle on this screen, for blocks that may outlive it.
    template <class T>
    std::weak_ptr<T> weakSelf(T* self) {
        return std::shared_ptr<T>(shared_from_this(), self);
    }

private:
    void stopObserving();
    // A new indicator with the frame in the parent, in place of any shown.
    void placeWaiting(const std::string& text, const platform::Rect& frame, platform::View& parent);
    // The button calls the pressed hook (a virtual member) on touch-up-inside.
    void addNavAction(platform::Button& button, void (DDBaseViewController::*pressed)(platform::Button&));

    std::shared_ptr<LGTipsView> tipsView_;
    std::shared_ptr<platform::ProgressHUD> hud_;
    std::shared_ptr<platform::BarButtonItem> baseButtonItemRight_;
    std::shared_ptr<platform::BarButtonItem> baseButtonItemLeft_;
};
