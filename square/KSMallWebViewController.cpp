/*
 * Shows the shop's web page and ties its visibility to the outcome of the load. viewDidLoad picks
 * the address and builds the web view, and each viewWillAppear starts a fresh load. The delegate
 * callbacks then show or hide the waiting indicator and record the result in failed_, which the
 * layout pass reads to decide whether the page may take up the view.
 */
#include "square/KSMallWebViewController.h"

#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
const Color kBackground = Color::white(250.0 / 255.0);
}

KSMallWebViewController::~KSMallWebViewController() {
    // The load is stopped before its cached answer and cookies are removed, so that it does not go
    // on while they are being cleared.
    if (mWebView_) mWebView_->stopLoading();
    if (!mRequest_.empty() || !webURL_.empty()) deleteCookie();
}

void KSMallWebViewController::deleteCookie() {
    // The two addresses are checked separately because webURL_ is set when the view loads,
    // mRequest_ not until the view first appears.
    if (!mRequest_.empty()) WebView::removeCachedResponseForURL(mRequest_);
    if (!webURL_.empty()) WebView::deleteCookiesForURL(webURL_);
}

// An address given through setWebURL before this point is overwritten; one given later is used
// from the next viewWillAppear on.
void KSMallWebViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    // The region decides the shop, once.
    webURL_ = KSRequestManager::getCurrentCountryBySystemRegion() ? kWorldShopUrl : kChinaShopUrl;

    auto title = make<Label>();
    title->setFont(Font::systemFont(16));
    title->setTextColor(Color::rgb255(29, 73, 123));
    title->setText(Localization::string("mall_kestro_mall"));
    title->sizeToFit();
    navigationItem().setTitleView(title);

    view().setBackgroundColor(kBackground);
    mWebView_ = make<WebView>(view().bounds());
    mWebView_->setBackgroundColor(kBackground);
    mWebView_->setScalesPageToFit(true);
    mWebView_->setAccessibilityIdentifier("mall-web");
    // shared_from_this needs the controller to be owned by a shared_ptr already, so this setup
    // cannot move into a constructor.
    mWebView_->delegate = std::dynamic_pointer_cast<KSMallWebViewController>(shared_from_this());
    view().addSubview(mWebView_);
}

void KSMallWebViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    // Cleared before the new load so that layout passes size the page again; the setFrame below
    // undoes the empty frame a failed load left.
    failed_ = false;
    mRequest_ = webURL_;
    mWebView_->loadRequest(mRequest_);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    mWebView_->setFrame(view().bounds());
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSMallWebViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    // Leaving the tab in the middle of a load takes the indicator down, though the load itself is
    // not stopped here.
    hideWaiting();
}

void KSMallWebViewController::viewWillLayoutSubviews() {
    // The page follows the view's frame, unless a failed load hid it.
    if (!mWebView_) return;
    if (!failed_) mWebView_->setFrame(view().bounds());
    // Under a translucent navigation bar the page starts below the bar.
    double inset = 0;
    if (auto* nav = navigationController(); nav && !nav->isNavigationBarHidden() && nav->navigationBar().isTranslucent())
        inset = Application::shared().statusBarFrame().height() + NavigationBar::Height;
    // Set on every pass, zero included, so the inset goes away again once the bar is hidden or
    // opaque.
    mWebView_->setTopContentInset(inset);
}

void KSMallWebViewController::didStartLoad(WebView&) { showHttpWaiting(); }

void KSMallWebViewController::didFinishLoad(WebView&) {
    hideWaiting();
    failed_ = false;
    mWebView_->setFrame(view().bounds());
}

void KSMallWebViewController::didFailLoad(WebView&, const Error& error) {
    // A load replaced by the newer one of the tab shown again is no failure: the page that
    // then loads must not be hidden, and the newer load reports for itself.
    if (error.domain == kWebErrorDomain && error.code == kWebErrorCancelled) return;
    hideWaiting();
    QuickNoteView::toasWithText(Localization::string("mall_load_failed"));
    failed_ = true;
    // The page is hidden by an empty frame, and failed_ keeps viewWillLayoutSubviews from growing
    // it back.
    mWebView_->setFrame(Rect());
}
