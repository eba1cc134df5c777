/*
 * Builds a two-page screen and keeps its paging scroll view and its segment control in step: a
 * chosen segment scrolls the pages, and a swipe that comes to rest sets the segment. Both ways end
 * by loading the second page when it is reached. Once the pages are built, a hint is shown unless
 * a stored flag holds it back, and a firmware request goes out. Its answer is stored, compared
 * with the camera's version and the downloaded one, and may put a card on the window. The
 * callbacks hold the screen weakly, so an answer that comes after it is gone does nothing.
 */
#include "square/KSSquareSegmentedViewController.h"

#include "app/KSAppShellHooks.h"
#include "app/KSCarCameraTabBarController.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TabBar.h"
#include "square/KSMallWebViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "firmware/KSFirmWareUpdateTipsView.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "square/KSSquareFeed.h"
#include "square/KSSquareLatestTableViewController.h"
#include "square/KSSquareRecommendCollectionViewController.h"
#include "square/KSUserGuideView.h"

using namespace platform;

// Hands over two factories and builds no screen itself; each call of a hook makes a new one.
void KSSquareSegmentedViewController::installRootHooks() {
    auto& hooks = KSAppShellHooks::shared();
    hooks.square = [] { return std::make_shared<KSSquareSegmentedViewController>(); };
    hooks.mall = [] { return std::make_shared<KSMallWebViewController>(); };
}

// On a screen 375 wide and 667 high this gives a width of 375 and a height of 603 less the tab
// bar's.
platform::Rect KSSquareSegmentedViewController::pageListFrame() {
    const Size screen = Screen::bounds();
    return Rect(0, 0, screen.width, screen.height - 64 - TabBar::Height);
}

void KSSquareSegmentedViewController::viewDidLoad() {
    const Size screen = Screen::bounds();
    const double w = screen.width, h = screen.height;

    // The pages lie side by side in a paging scroll view.
    scrollView_ = make<ScrollView>(Rect(0, 0, w, h));
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    // Two screen widths give the two pages. The height is less than the scroll view's own, so the
    // pages move sideways only.
    scrollView_->setContentSize({2 * w, h - TabBar::Height});
    scrollView_->setAccessibilityIdentifier("square-pages");
    // shared_from_this needs the screen to be owned by a shared_ptr already, so this cannot move
    // into the constructor. The cast turns the base pointer into one that also carries the
    // delegate interface.
    scrollView_->delegate = std::dynamic_pointer_cast<KSSquareSegmentedViewController>(shared_from_this());
    view().addSubview(scrollView_);

    // The recommend page loads when its view does; the latest page when first shown.
    ksSquareLatestTableViewController_ = std::make_shared<KSSquareLatestTableViewController>();
    ksSquareRecommendCollectionViewController_ = std::make_shared<KSSquareRecommendCollectionViewController>();
    addChildViewController(ksSquareLatestTableViewController_);
    addChildViewController(ksSquareRecommendCollectionViewController_);
    ksSquareRecommendCollectionViewController_->view().setFrame(Rect(0, 0, w, h));
    // The latest page starts at x = w. The swipe handler compares the resting offset with this
    // same value, so the two must change together.
    ksSquareLatestTableViewController_->view().setFrame(Rect(w, 0, w, h));
    scrollView_->addSubview(ksSquareRecommendCollectionViewController_->viewPtr());
    scrollView_->addSubview(ksSquareLatestTableViewController_->viewPtr());

    // Only the segment texts show in the navigation bar.
    segmentedControl_ = std::make_shared<SegmentedControl>(std::vector<std::string>{
        Localization::string("square_recommend"), Localization::string("square_latest")});
    segmentedControl_->setFrame(Rect(0, 0, 180, 30));
    segmentedControl_->setBackgroundColor(Color::clearColor());
    segmentedControl_->setTintColor(Color::clearColor());
    segmentedControl_->setTitleTextAttributes(Color::rgb255(160, 161, 162), Font::systemFont(16), StateNormal);
    segmentedControl_->setTitleTextAttributes(Color::rgb255(29, 73, 123), Font::systemFont(16), StateSelected);
    segmentedControl_->setSelectedSegmentIndex(0);
    segmentedControl_->setAccessibilityIdentifier("square-segments");
    // The control belongs to this screen and keeps its action; a strong pointer in the action
    // would be a cycle that keeps both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    segmentedControl_->addAction(ValueChanged, [weak](Control& c) {
        if (auto self = std::static_pointer_cast<KSSquareSegmentedViewController>(weak.lock()))
            self->segmentedControlSelected(static_cast<SegmentedControl&>(c));
    });
    navigationItem().setTitleView(segmentedControl_);

    // Runs after the pages are in place, so that the hint is added above them.
    showFirstStartHint();
    checkFirmware();
}

void KSSquareSegmentedViewController::showFirstStartHint() {
    auto& defaults = UserDefaults::standard();
    if (defaults.boolValue(kFirstStartKey)) return;
    // The flag is set before the hint is built: it counts as shown even when the app ends before
    // the five seconds are over.
    defaults.setBool(kFirstStartKey, true);
    const Size screen = Screen::bounds();
    // The same size as pageListFrame(), which puts the hint's bottom strip just above the tab bar.
    auto hint = std::make_shared<KSUserGuideView>(Rect(0, 0, screen.width, screen.height - 64 - TabBar::Height));
    hint->setBackgroundColor(Color::clearColor());
    std::weak_ptr<ViewController> weak = weak_from_this();
    hint->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = std::static_pointer_cast<KSSquareSegmentedViewController>(weak.lock())) self->actionMiss(c);
    });
    view().addSubview(hint);
    // The delayed task does not keep the hint alive. If a tap took it away first and nothing else
    // owns it, the lock fails and the task does nothing.
    std::weak_ptr<View> weakHint = hint;
    RunLoop::main().postAfter(std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(kHintDuration)),
                              [weakHint] {
                                  if (auto h = weakHint.lock()) h->removeFromSuperview();
                              });
}

void KSSquareSegmentedViewController::actionMiss(Control& sender) { sender.removeFromSuperview(); }

// Asks only when both a serial number and a camera version are stored, so nothing is sent before a
// camera has been known. A failed request is dropped silently.
void KSSquareSegmentedViewController::checkFirmware() {
    auto& defaults = UserDefaults::standard();
    auto serial = defaults.object(KSRequestManager::kSerialNumberKey);
    auto version = KSFirmwareVersion::cameraVersion();
    // Null and the empty string count as no value; a value of another type, such as a number,
    // counts as one.
    auto hasValue = [](const nlohmann::json& v) { return !v.is_null() && !(v.is_string() && v.get<std::string>().empty()); };
    if (!hasValue(serial) || !version || version->empty()) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    KSRequestManager::sharedManager()->requestUpdateFirmwareResultBlock(
        [weak](const nlohmann::json& answer) {
            if (auto self = std::static_pointer_cast<KSSquareSegmentedViewController>(weak.lock()))
                self->firmwareAnswer(answer);
        },
        [](const Error&) {});
}

void KSSquareSegmentedViewController::firmwareAnswer(const nlohmann::json& answer) {
    // The record is kept whatever it says, also an empty one.
    KSFirmwareStore::storeServerAnswer(answer);
    // Read back from the store, so it must follow the storing above; otherwise the comparison
    // would use the record before this one.
    const KSFirmwareObject server = KSFirmwareStore::serverRecord();
    const auto local = KSFirmwareStore::downloadedRecord();
    auto* window = Application::shared().keyWindow();

    // Two hurdles: the server's version must beat the camera's and, if a download is marked as
    // saved, that one's too. With the camera at V-0.07.025 and the server at V-0.07.027, a saved
    // V-0.07.027 means no card, while a saved V-0.07.026 still gives one.
    bool newer = KSFirmwareVersion::isNewer(server.firmwareCode(), KSFirmwareStore::cameraVersion());
    if (newer && local && local->save()) newer = KSFirmwareVersion::isNewer(server.firmwareCode(), local->firmwareCode());
    auto* tabs = tabBarController();
    // Looked up now and not when the request went out, since the user may have changed tabs in
    // between. Without a tab bar controller the square counts as not shown.
    const bool squareShown = tabs && tabs->selectedIndex() == 0;
    if (!newer || !KSSquareFeed::isInternetReachable() || !squareShown || !window) return;

    auto card = std::make_shared<KSFirmWareUpdateTipsView>(server.firmwareMemo().value_or(""));
    card->setFrame(window->bounds());
    // The screen keeps no pointer to the card; actionDownload finds it again in the window by this
    // tag.
    card->setTag(kFirmwareCardTag);
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (auto button = card->downloadButton())
        button->addAction(TouchUpInside, [weak](Control&) {
            if (auto self = std::static_pointer_cast<KSSquareSegmentedViewController>(weak.lock())) self->actionDownload();
        });
    // Added to the window and not to this view, so that it also covers the navigation bar and the
    // tab bar.
    window->addSubview(card);
}

void KSSquareSegmentedViewController::actionDownload() {
    // The card lies on the window, above whatever the navigation controller shows, so it goes
    // before the detail is pushed. If it is already gone, the cast gives null and the push still
    // happens.
    if (auto* window = Application::shared().keyWindow())
        if (auto* card = dynamic_cast<KSFirmWareUpdateTipsView*>(window->viewWithTag(kFirmwareCardTag))) card->miss();
    auto detail = std::make_shared<KSSettingFirmwareDetailViewController>(false);
    detail->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

void KSSquareSegmentedViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSSquareSegmentedViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSSquareSegmentedViewController::segmentedControlSelected(SegmentedControl& control) {
    if (&control != segmentedControl_.get()) return;
    const int index = control.selectedSegmentIndex();
    // A negative index means that no segment is selected; it would scroll to the left of the first
    // page.
    if (index < 0) return;
    const double w = Screen::bounds().width;
    // The animation block holds its own shared pointer to the scroll view and needs nothing from
    // the screen.
    auto scroll = scrollView_;
    View::animate(0.5, [scroll, index, w] { scroll->setContentOffset({index * w, 0}); }, {},
                  AnimationOptions{AnimationCurve::EaseIn});
    // The load starts at once, without waiting for the half-second scroll to end.
    if (index == 1 && ksSquareLatestTableViewController_) ksSquareLatestTableViewController_->startLoadData();
}

void KSSquareSegmentedViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (&scrollView != scrollView_.get()) return;
    const double w = Screen::bounds().width;
    // Guards the division below.
    if (w <= 0) return;
    const double x = scrollView.contentOffset().x;
    // The cast cuts off the fraction: at a width of 375 an offset of 375 gives segment 1, and 374
    // still gives 0.
    segmentedControl_->setSelectedSegmentIndex(static_cast<int>(x / w));
    // Loads only when the scroll view rests exactly on the second page, not somewhere between the
    // two.
    if (x != 0 && x == w && ksSquareLatestTableViewController_) ksSquareLatestTableViewController_->startLoadData();
    if (x == 0) segmentedControl_->setSelectedSegmentIndex(0);
}
