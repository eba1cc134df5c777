/*
 * Lets a guide video play freely on Wi-Fi but asks first on mobile data. Loading the view
 * registers a one-shot observer, and the first media report removes it and checks the network. On
 * mobile data the video is paused behind an alert whose two buttons either resume it or leave the
 * screen.
 */
#include "settings/KSCarCameraInstallGuidingViewController.h"

#include "app/KSCarCameraTabBarController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/UIWebViewVideoControl.h"
#include "foundation/ui/DDAlertView.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/ui/NavigationController.h"

using namespace platform;

// The token is non-zero only between viewDidLoad and the first media report, so a screen closed
// before its video started still gives up its registration here.
KSCarCameraInstallGuidingViewController::~KSCarCameraInstallGuidingViewController() {
    if (observer_) NotificationCenter::defaultCenter().removeObserver(observer_);
}

void KSCarCameraInstallGuidingViewController::viewDidLoad() {
    KSCarCameraWebViewController::viewDidLoad();
    auto weak = weakSelf(this);
    observer_ = NotificationCenter::defaultCenter().addObserver(
        this, kMediaAccessLogEntryNotification, [weak](const Notification& n) {
            if (auto self = weak.lock()) self->loadStateDidChange(n);
        });
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraTabBarController::kHaveLoadInstallGuidingKey);
}

void KSCarCameraInstallGuidingViewController::loadStateDidChange(const Notification&) {
    // Only the first entry counts.
    if (!observer_) return;
    NotificationCenter::defaultCenter().removeObserver(observer_);
    // Zero marks the observation as spent, on Wi-Fi too, and keeps the destructor from removing
    // the same token again.
    observer_ = 0;
    const auto status = NetworkStatusMonitor::shared().status();
    if (status == NetworkStatus::ViaWiFi || status == NetworkStatus::NotReachable || status == NetworkStatus::Unknown)
        return;
    // Held back until the user agrees to spend mobile data.
    if (auto* web = webView()) UIWebViewVideoControl::pause(*web);
    // The alert's blocks hold the screen weakly, so an open alert does not keep it alive.
    auto weak = weakSelf(this);
    DDAlertView::alertViewWithTitle(
        Localization::string("app_tips"), Localization::string("look_video_will_use_more_4G"),
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto* web = self->webView()) web->loadHTMLString("");
            if (auto* nav = self->navigationController()) nav->popViewController(true);
        },
        Localization::string("app_cancel"),
        [weak](int) {
            if (auto self = weak.lock())
                if (auto* web = self->webView()) UIWebViewVideoControl::resume(*web);
        },
        {Localization::string("app_continue")})
        ->show();
}
