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

using namespace platform;

void KSSquareSegmentedViewController::installRootHooks() {
    auto& hooks = KSAppShellHooks::shared();
    hooks.square = [] { return std::make_shared<KSSquareSegmentedViewController>(); };
    hooks.mall = [] { return std::make_shared<KSMallWebViewController>(); };
}

void KSSquareSegmentedViewController::viewDidLoad() {
    const Size screen = Screen::bounds();
    const double w = screen.width, h = screen.height;

    // The pages lie side by side in a paging scroll view.
    scrollView_ = make<ScrollView>(Rect(0, 0, w, h));
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->setContentSize({2 * w, h - TabBar::Height});
    scrollView_->setAccessibilityIdentifier("square-pages");
    scrollView_->delegate = std::dynamic_pointer_cast<KSSquareSegmentedViewController>(shared_from_this());
    view().addSubview(scrollView_);

    // Only the segment texts show in the navigation bar.
    segmentedControl_ = std::make_shared<SegmentedControl>(std::vector<std::string>{
        Localization::string("square_recommend"), Localization::string("square_latest")});
    segmentedControl_->setFrame(Rect(0, 0, 180, 30));
    segmentedControl_->setBackgroundColor(Color::clearColor());
    segmentedControl_->setTintColor(Color::rgb255(29, 73, 123));
    segmentedControl_->setSelectedSegmentIndex(0);
    segmentedControl_->setAccessibilityIdentifier("square-segments");
    std::weak_ptr<ViewController> weak = weak_from_this();
    segmentedControl_->addAction(ValueChanged, [weak](Control& c) {
        if (auto self = std::static_pointer_cast<KSSquareSegmentedViewController>(weak.lock()))
            self->segmentedControlSelected(static_cast<SegmentedControl&>(c));
    });
    navigationItem().setTitleView(segmentedControl_);
}

void KSSquareSegmentedViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSSquareSegmentedViewController::segmentedControlSelected(SegmentedControl& control) {
    if (&control != segmentedControl_.get()) return;
    const int index = control.selectedSegmentIndex();
    if (index < 0) return;
    const double w = Screen::bounds().width;
    auto scroll = scrollView_;
    View::animate(0.5, [scroll, index, w] { scroll->setContentOffset({index * w, 0}); }, {},
                  AnimationOptions{AnimationCurve::EaseIn});
}

void KSSquareSegmentedViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (&scrollView != scrollView_.get()) return;
    const double w = Screen::bounds().width;
    if (w <= 0) return;
    segmentedControl_->setSelectedSegmentIndex(static_cast<int>(scrollView.contentOffset().x / w));
}
