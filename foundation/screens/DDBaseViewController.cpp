/*
 * Gives screens their shared behaviour by routing outside signals into virtual hooks. A press on a
 * navigation button goes through addNavAction to a hook, and for the left button the tag decides
 * whether to pop or dismiss. Appearing registers two notifications and disappearing removes them,
 * so a screen reacts to the camera and the network between those two calls. Camera events may show
 * or remove the overlay built in viewDidLoad, close open modals or leave the screen. The callbacks
 * hold weak handles, and handlers that may leave the screen take a strong one first.
 */
#include "foundation/screens/DDBaseViewController.h"

#include <chrono>
#include <vector>

#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/DDUIBuilder.h"
#include "foundation/ui/LGTipsView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "foundation/ui/UINavigationItemYYAdditions.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/TextValue.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace {

// The app's bar blue, as tall as the bar with the status bar above it.
platform::PicturePtr blueBarPicture() {
    // Made on the first call and then shared, because each appearance of a screen asks for it.
    static const platform::PicturePtr picture =
        UIImageYYAdditions::imageWithColor(platform::Color::rgb255(29, 73, 123), platform::Size{1, 64});
    return picture;
}

constexpr const char* kTipsTimerKey = "removeTipsViewFromeSupperView";
constexpr std::size_t kLiveViewTab = 2;

using platform::L;

// The application delegate's window, where overlays, toasts and block alerts go.
std::shared_ptr<platform::Window> mainWindow() {
    // Null while there is no delegate or it has no window; callers have to check.
    auto* d = platform::Application::shared().delegate();
    return d ? d->window() : nullptr;
}

}  // namespace

DDBaseViewController::DDBaseViewController() = default;

DDBaseViewController::~DDBaseViewController() {
    // The blocks hold weak handles and would do nothing after this, but their entries are filed
    // under this object's address, which a later object may get again.
    stopObserving();
    platform::RunLoop::main().cancelPerforms(this);
}

void DDBaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto screen = platform::Screen::bounds();
    // Sized to the whole screen, not to this view, because the overlay is added to the window.
    tipsView_ = std::make_shared<LGTipsView>(platform::Rect(0, 0, screen.width, screen.height));
    tipsView_->labelTip().setText(L("app_camera_recording_wait"));
}

void DDBaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::LightContent, false);
    // The light status bar and the bars' white titles need the app's blue bar under them; the
    // tab roots put their light bar picture back after this, when they appear.
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(blueBarPicture());
    auto& center = platform::NotificationCenter::defaultCenter();
    // Registering twice would deliver twice: an appearance without a disappearance in between
    // (an interrupted transition) must not add a second observer.
    stopObserving();
    // A strong handle in the blocks would let the notification centre keep the screen alive for as
    // long as it is registered.
    std::weak_ptr<DDBaseViewController> weak = weakSelf(this);
    center.addObserver(this, KSCarCameraNotification::kName, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->cameraNotification(n);
    });
    center.addObserver(this, kNetworkChangedNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->baseNetworkDidChange();
    });
}

void DDBaseViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    stopObserving();
}

void DDBaseViewController::stopObserving() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removal goes by name, one call for each registration in viewWillAppear. A notification added
    // there needs its own line here, or it stays registered after the screen has gone.
    center.removeObserver(this, KSCarCameraNotification::kName);
    center.removeObserver(this, kNetworkChangedNotification);
}

// ---- Navigation-bar buttons

void DDBaseViewController::baseSetDefaultNavRightButtonIsEmpty() {
    // The single item and the list are set separately, so both are cleared.
    navigationItem().setRightBarButtonItem(nullptr);
    navigationItem().setRightBarButtonItems({});
}

void DDBaseViewController::baseSetDefaultNavRightButtonWithTitle(const std::string& title) {
    baseSetDefaultNavRightButtonWithCustomButton(DDUIBuilder::buttonNavRectOrangeWithTitle(title));
}

void DDBaseViewController::baseSetDefaultNavRightButtonWithImageName(const std::string& imageName) {
    baseSetDefaultNavRightButtonWithCustomButton(DDUIBuilder::buttonNavRectWithImageName(imageName, std::nullopt));
}

void DDBaseViewController::baseSetDefaultNavRightButtonWithCustomButton(std::shared_ptr<platform::Button> button) {
    // A null button leaves the bar as it was; it does not clear it.
    if (!button) return;
    addNavAction(*button, &DDBaseViewController::baseNavRightButtonPressed);
    baseButtonItemRight_ = UINavigationItemYYAdditions::customSetSingleRightItemWithCustomView(navigationItem(), button);
}

void DDBaseViewController::addNavAction(platform::Button& button, void (DDBaseViewController::*pressed)(platform::Button&)) {
    std::weak_ptr<DDBaseViewController> weak = weakSelf(this);
    // The call goes through a pointer to a virtual member, so it still reaches a subclass's
    // override. The cast holds because the action is only ever put on the Button passed in.
    button.addAction(
        platform::TouchUpInside,
        [weak, pressed](platform::Control& c) {
            if (auto self = weak.lock()) ((*self).*pressed)(static_cast<platform::Button&>(c));
        },
        this);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonIsDismiss() {
    auto button = DDUIBuilder::buttonNavRectWithImageName("back_button", std::nullopt);
    // The tag must be set before the button is handed on, since the custom-button step reads it to
    // choose the accessibility identifier.
    button->setTag(kNavTagDismiss);
    baseSetDefaultNavLeftButtonWithCustomButton(button);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonIsBackToRoot() {
    auto button = DDUIBuilder::buttonNavRectWithImageName("back_button", std::nullopt);
    button->setTag(kNavTagBackToRoot);
    baseSetDefaultNavLeftButtonWithCustomButton(button);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonIsEmpty() {
    // This button does not take the custom-button path, so it gets no press action and the swipe
    // gesture stays as it is.
    auto button = std::make_shared<platform::Button>(platform::ButtonType::Custom, platform::Rect(0, 0, 10, 10));
    baseButtonItemLeft_ = UINavigationItemYYAdditions::customSetSingleLeftItemWithCustomView(navigationItem(), button);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonIsBack() {
    auto button = DDUIBuilder::buttonNavRectWithImageName("back_button", std::nullopt);
    button->setTag(kNavTagBack);
    baseSetDefaultNavLeftButtonWithCustomButton(button);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonIsBackWithTitle(const std::string& title) {
    auto button = DDUIBuilder::buttonBackWithTitle(title);
    button->setTag(kNavTagBack);
    baseSetDefaultNavLeftButtonWithCustomButton(button);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonWithTitle(const std::string& title) {
    // No tag is set here, and the base's press handler acts on the three standard tags alone. A
    // screen with such a button gives it an action by overriding baseNavLeftButtonPressed.
    baseSetDefaultNavLeftButtonWithCustomButton(DDUIBuilder::buttonNavRectOrangeWithTitle(title));
}

void DDBaseViewController::baseSetDefaultNavLeftButtonWithImageName(
    const std::string& imageName, const std::optional<std::string>& highlightedImageName) {
    baseSetDefaultNavLeftButtonWithCustomButton(DDUIBuilder::buttonNavRectWithImageName(imageName, highlightedImageName));
}

void DDBaseViewController::baseSetDefaultNavLeftButtonWithImageName(const std::string& imageName) {
    baseSetDefaultNavLeftButtonWithImageName(imageName, std::nullopt);
}

void DDBaseViewController::baseSetDefaultNavLeftButtonWithCustomButton(std::shared_ptr<platform::Button> button) {
    if (!button) return;
    // The standard back, back-to-root and dismiss buttons answer to one name, so a UI script
    // can leave any screen; a screen may name its own.
    const int tag = button->tag();
    if ((tag == kNavTagBack || tag == kNavTagBackToRoot || tag == kNavTagDismiss) &&
        button->accessibilityIdentifier().empty())
        button->setAccessibilityIdentifier(kNavBackIdentifier);
    addNavAction(*button, &DDBaseViewController::baseNavLeftButtonPressed);
    baseButtonItemLeft_ = UINavigationItemYYAdditions::customSetSingleLeftItemWithCustomView(navigationItem(), button);
    baseInteractivePopGestureRecognizerEnableReset();
}

// Passes the gesture's present state back in. If it is on, this screen becomes its delegate; if it
// was switched off, it stays off.
void DDBaseViewController::baseInteractivePopGestureRecognizerEnableReset() {
    auto* nav = navigationController();
    if (!nav || !nav->interactivePopGestureRecognizer()) return;
    baseInteractivePopGestureRecognizerEnable(nav->interactivePopGestureRecognizer()->isEnabled());
}

void DDBaseViewController::baseInteractivePopGestureRecognizerEnable(bool enable) {
    auto* nav = navigationController();
    auto* pop = nav ? nav->interactivePopGestureRecognizer() : nullptr;
    if (!pop) return;
    if (enable) {
        // The platform's own delegate blocks the swipe once a custom left item replaces the back
        // button, so the screen takes that role. The old delegate is not kept, and switching the
        // gesture off leaves this one in place.
        pop->delegate = weakSelf(static_cast<platform::GestureRecognizerDelegate*>(this));
        pop->setEnabled(true);
    } else {
        pop->setEnabled(false);
    }
}

void DDBaseViewController::baseNavLeftButtonPressed(platform::Button& sender) {
    // Popping or dismissing may drop the last reference to this screen while the handler is still
    // running; this one holds it until the return.
    auto keep = shared_from_this();
    switch (sender.tag()) {
        case kNavTagBack:
            if (auto* nav = navigationController()) nav->popViewController(true);
            break;
        case kNavTagBackToRoot:
            if (auto* nav = navigationController()) nav->popToRootViewController(true);
            break;
        case kNavTagDismiss:
            dismissViewController(true);
            break;
        default:
            break;
    }
}

void DDBaseViewController::baseNavRightButtonPressed(platform::Button&) {}

// ---- Waiting indicator

void DDBaseViewController::showWaiting(const std::string& text) {
    // The first text stays: a second call with another text changes nothing until hideWaiting has
    // run.
    if (hud_) return;
    showWaitingWithView(text, view());
}

void DDBaseViewController::showWaitingWithView(const std::string& text, platform::View& target) {
    placeWaiting(text, target.bounds(), view());
}

void DDBaseViewController::showWaitingInView(const std::string& text, platform::View& target) {
    placeWaiting(text, target.bounds(), target);
}

void DDBaseViewController::placeWaiting(const std::string& text, const platform::Rect& frame, platform::View& parent) {
    // An indicator already up is taken down first: left behind, it would cover the screen
    // and swallow its touches with nothing left to hide it.
    if (hud_) {
        // Hidden without animation, so the old indicator does not fade out over the new one.
        hud_->hide(false);
        hud_.reset();
    }
    auto hud = std::make_shared<platform::ProgressHUD>(frame);
    parent.addSubview(hud);
    hud_ = hud;
    hud->setLabelText(text);
    hud->show(true);
}

void DDBaseViewController::showHttpWaiting() { showWaiting(L("app_wait")); }

void DDBaseViewController::hideWaiting() {
    if (!hud_) return;
    // The move empties hud_ before the animated hide begins, so a showWaiting during the fade is
    // not turned away and puts up a new indicator.
    auto hud = std::move(hud_);
    hud->hide(true);
}

// ---- Camera events and network changes

void DDBaseViewController::cameraNotification(const platform::Notification& notification) {
    // The pop below, or a subclass's hook, may release the screen in the middle of this method.
    auto keep = shared_from_this();
    const nlohmann::json& event = notification.object;

    // Any camera event ends every busy-camera overlay, whichever screen put it up.
    if (auto window = mainWindow()) {
        // Removing a view changes the window's list, so the loop walks a copy. Only direct
        // children of the window are looked at, which is where addTipsViewToWindow puts the
        // overlay.
        std::vector<std::shared_ptr<platform::View>> subviews = window->subviews();
        for (auto& v : subviews)
            if (dynamic_cast<LGTipsView*>(v.get())) v->removeFromSuperview();
    }

    // A failed connection is handled completely here and returns, so its command and status are
    // not read.
    if (NSDictionaryYYAdditions::stringForKey(event, KSCarCameraNotification::kTypeKey) == KSCarCameraNotification::kTypeConnectFailed) {
        if (showsLostLinkToast()) QuickNoteView::toasWithText(L("app_disconnect_camera"));
        baseConnectCameraFailed();
        // Looked up after the hook, which may itself have changed the navigation.
        auto* nav = navigationController();
        // A stack of one has nothing to pop: a camera-bound root screen stays, and the camera is
        // not marked as disconnected from here. With two or more screens, the mark comes before
        // the pop, so screens that appear because of it find it already made.
        if (isCameraBoundScreen() && nav && nav->viewControllers().size() > 1) {
            DDBaseScreenHooks::markCameraDisconnected();
            nav->popToRootViewController(true);
        }
        return;
    }

    if (KSCarCameraNotification::cmd(event) != KSCarCameraNotification::kCameraReportCmd) return;
    switch (KSCarCameraNotification::status(event)) {
        case KSCarCameraNotification::kReportBusy:
            // Open alerts and sheets are closed even when the user data says that no cover is
            // needed; that setting holds back the overlay alone.
            closeModalView();
            if (!DDUserData::sharedAPPConfig().isnotNeedCover()) addTipsViewToWindow();
            break;
        case KSCarCameraNotification::kReportVideoSaved:
        case KSCarCameraNotification::kReportCardError: removeTipsViewFromeSupperView(); break;
        default:
            break;
    }
}

void DDBaseViewController::baseNetworkDidChange() {
    // The checks run from the phone to the screen: off the camera's Wi-Fi, a camera start recorded
    // in the user defaults, and a camera-bound class. If one of them does not hold, the screen
    // stays where it is.
    if (DDBaseScreenHooks::isOnCameraWiFi()) return;
    if (!KSUserDefaultsUtils::boolValueWithKey(kStartCameraSuccessKey)) return;
    if (!isCameraBoundScreen()) return;
    // Changing the tab and popping may both release this screen.
    auto keep = shared_from_this();
    auto* nav = navigationController();
    if (!nav) return;
    // The tab is chosen first and the stack popped after it. Without a tab bar controller, the pop
    // alone takes place.
    if (auto* tabs = nav->tabBarController()) tabs->setSelectedIndex(kLiveViewTab);
    nav->popToRootViewController(true);
}

void DDBaseViewController::addTipsViewToWindow() {
    auto window = mainWindow();
    // tipsView_ is null until viewDidLoad has run, unless a subclass has set one.
    if (!window || !tipsView_) return;
    // An overlay already in the window keeps its running timer; a repeated busy report that finds
    // it there does not prolong it.
    if (tipsView_->superview() == window.get()) return;
    window->addSubview(tipsView_);
    // Each addition has its own timer: a later one does not cancel an earlier one.
    std::weak_ptr<DDBaseViewController> weak = weakSelf(this);
    // Additions at 0 s and 10 s, with the overlay removed in between, leave two removals pending,
    // at 15 s and 25 s. They are filed under this screen, so the destructor can cancel them
    // together.
    platform::RunLoop::main().performAfter(
        this, kTipsTimerKey,
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(kTipsViewTimeout)),
        [weak] {
            if (auto self = weak.lock()) self->removeTipsViewFromeSupperView();
        });
}

void DDBaseViewController::removeTipsViewFromeSupperView() {
    if (tipsView_) tipsView_->removeFromSuperview();
}

// ---- Modal views and photo access

void DDBaseViewController::closeModalView() {
    for (auto* window : platform::Window::allWindows()) {
        // Dismissing may take a view out of its window, so this loop also walks a copy. The shared
        // pointers keep each view alive until its turn.
        std::vector<std::shared_ptr<platform::View>> subviews = window->subviews();
        for (auto& v : subviews) dismissActionSheetAndAletrtViewInView(*v);
    }
}

// Goes depth first through the tree. A sheet or alert ends its branch: it is dismissed as a whole
// and its own subviews are not searched.
void DDBaseViewController::dismissActionSheetAndAletrtViewInView(platform::View& v) {
    if (auto* sheet = dynamic_cast<DDActionSheet*>(&v)) {
        // The cancel index stands for closing without a choice, and false leaves out the
        // animation, so nothing lingers when the overlay is added next.
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        return;
    }
    if (auto* alert = dynamic_cast<DDAlertView*>(&v)) {
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        return;
    }
    // Dismissing takes views out of the tree: walk a copy.
    std::vector<std::shared_ptr<platform::View>> subviews = v.subviews();
    for (auto& sub : subviews) dismissActionSheetAndAletrtViewInView(*sub);
}

bool DDBaseViewController::hasAlbumAccessRight() {
    if (DDBaseScreenHooks::albumHasAccessRights()) return true;
    std::shared_ptr<DDAlertView> alert;
    // Compared as a number because text would order "10.0" before "8.0". The link to the app's own
    // settings page exists from iOS 8 on; below that, the alert has only its closing button.
    if (platform::TextValue::floatValue(platform::Device::systemVersion()) >= 8.0f) {
        alert = DDAlertView::alertViewWithTitle(
            "", L("album_deny_alert_and_open_setting"), [] {}, L("app_cancel"),
            [](int) { platform::Application::shared().openURL(platform::Application::OpenSettingsURLString); },
            {L("albun_go_now")});
    } else {
        alert = DDAlertView::alertViewWithTitle("", L("album_deny_alert"), [] {}, L("album_do_not_go"), nullptr, {});
    }
    alert->show();
    // The answer is false whatever the user picks in the alert. A caller stops here and asks again
    // on the next try.
    return false;
}
