/*
 * Shows one web address from first load to clean-up. viewDidLoad copies the address into mRequest_
 * and starts the load, so setWebURL has to be called before the view loads; a later call starts no
 * new load. The web view's callbacks then show and hide the waiting indicator, and the destructor
 * stops loading and clears what the page left behind.
 */
#include "settings/KSCarCameraWebViewController.h"

#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

using namespace platform;

KSCarCameraWebViewController::KSCarCameraWebViewController() { setHidesBottomBarWhenPushed(true); }

KSCarCameraWebViewController::~KSCarCameraWebViewController() {
    if (mWebView_) mWebView_->stopLoading();
    // The request stays empty until the view has loaded, so a controller that was never shown has
    // nothing to remove.
    if (!mRequest_.empty()) deleteCookie();
}

void KSCarCameraWebViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    baseSetDefaultNavLeftButtonIsBack();
    // This has to follow the call that sets the default back button, or the loop would not find
    // that button.
    for (const auto& item : navigationItem().leftBarButtonItems())
        if (item->customView) item->customView->setAccessibilityIdentifier("web-back");
    baseInteractivePopGestureRecognizerEnable(false);
    mWebView_ = make<WebView>(view().bounds());
    mWebView_->setScalesPageToFit(true);
    mWebView_->setBackgroundColor(Color::white(250.0 / 255.0));
    mWebView_->setAccessibilityIdentifier("web-page");
    // shared_from_this needs the controller to be owned by a shared_ptr already. The delegate is
    // set before loadRequest, so the callbacks of the first load are not missed.
    mWebView_->delegate = std::dynamic_pointer_cast<KSCarCameraWebViewController>(shared_from_this());
    view().addSubview(mWebView_);
    mRequest_ = webURL_;
    // Each page comes fresh from the network.
    WebView::removeAllCachedResponses();
    mWebView_->loadRequest(mRequest_);
}

void KSCarCameraWebViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::clearColor(), Size(1, 1)));
}

void KSCarCameraWebViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    // Leaving in the middle of a load must not leave the indicator on, whether or not a finish or
    // failure is still reported.
    hideWaiting();
}

void KSCarCameraWebViewController::viewWillLayoutSubviews() {
    // The page follows the view's frame.
    if (!mWebView_) return;
    mWebView_->setFrame(view().bounds());
    // Under a translucent navigation bar the page starts below the bar.
    double inset = 0;
    // With a status bar 20 high the inset is 20 plus the navigation bar's height. A hidden or
    // opaque bar, or no navigation controller, leaves it at 0.
    if (auto* nav = navigationController(); nav && !nav->isNavigationBarHidden() && nav->navigationBar().isTranslucent())
        inset = Application::shared().statusBarFrame().height() + NavigationBar::Height;
    mWebView_->setTopContentInset(inset);
}

void KSCarCameraWebViewController::baseNavLeftButtonPressed(Button& sender) {
    switch (sender.tag()) {
        case kNavTagDismiss:
            dismissViewController(true);
            break;
        case kNavTagBackToRoot:
            if (auto* nav = navigationController()) nav->popToRootViewController(true);
            break;
        case kNavTagBack:
            // All three conditions are needed to step back inside the page. On the first page, or
            // with the flag off, the same button pops the controller.
            if (isBack2WebviewBack_ && mWebView_ && mWebView_->canGoBack()) {
                mWebView_->goBack();
            } else if (auto* nav = navigationController()) {
                nav->popViewController(true);
            }
            break;
        default:
            break;
    }
}

void KSCarCameraWebViewController::deleteCookie() {
    WebView::removeCachedResponseForURL(mRequest_);
    WebView::deleteCookiesForURL(webURL_);
}

void KSCarCameraWebViewController::didStartLoad(WebView&) { showHttpWaiting(); }

void KSCarCameraWebViewController::didFinishLoad(WebView&) { hideWaiting(); }

void KSCarCameraWebViewController::didFailLoad(WebView&, const Error& error) {
    // A load replaced by a newer one (a link tapped while the page loads) is no failure: the
    // newer load reports for itself.
    if (error.domain == kWebErrorDomain && error.code == kWebErrorCancelled) return;
    // A real failure ends the wait here, before the toast appears.
    hideWaiting();
    QuickNoteView::toasWithText(Localization::string("camera_load_failed_no_network"));
}
