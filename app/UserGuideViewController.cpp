/*
 * Shows the guide as full-screen pictures side by side in a paging scroll view, with page dots
 * over them and an enter button on the last page. When a swipe comes to rest, the scroll view
 * calls back and the dots move to the page reached. The button leads to guideViewFinish, which
 * brings back the status bar that viewDidLoad hid and tells the delegate.
 */
#include "app/UserGuideViewController.h"

#include <cmath>

#include "app/GuideViewControllerDelegate.h"
#include "foundation/KSSystemInfoUtil.h"
#include "foundation/ui/DDUIBuilder.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"

using namespace platform;

// Languages other than Chinese and Korean get the English pictures. Numbering starts at 1, so the
// first Korean page is userguide_ko1.
std::array<std::string, UserGuideViewController::kPageCount> UserGuideViewController::pictureNames() {
    std::string prefix = "userguide_en";
    if (KSSystemInfoUtil::isChineseLanguage())
        prefix = "userguide";
    else if (KSSystemInfoUtil::iskoreaLanguage())
        prefix = "userguide_ko";
    std::array<std::string, kPageCount> names;
    for (int i = 0; i < kPageCount; ++i) names[static_cast<std::size_t>(i)] = prefix + std::to_string(i + 1);
    return names;
}

void UserGuideViewController::viewDidLoad() {
    Application::shared().setStatusBarHidden(true);
    imageList_.clear();
    const auto names = pictureNames();
    const double w = view().bounds().width(), h = view().bounds().height();

    scrollView_ = make<ScrollView>(Rect(0, 0, w, h));
    scrollView_->delegate = std::dynamic_pointer_cast<UserGuideViewController>(shared_from_this());
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    // One screen high and kPageCount screens wide, so the pages scroll sideways only.
    scrollView_->setContentSize({w * kPageCount, h});
    scrollView_->setAccessibilityIdentifier("guide-pages");

    for (int i = 0; i < kPageCount; ++i) {
        auto page = make<ImageView>(Rect(w * i, 0, w, h));
        page->setImage(Picture::named(names[static_cast<std::size_t>(i)]));
        page->setAccessibilityIdentifier("guide-page-" + std::to_string(i + 1));
        scrollView_->addSubview(page);
        if (i == kPageCount - 1) {
            enterbutton_ = DDUIBuilder::customButtonWithTitle(Localization::string("guideview_startapp"),
                                                              "enterbutton_norm", "enterbutton_press");
            const double bh = enterbutton_->frame().height();
            // The half height cancels out, so the top edge is 100 points above the bottom whatever
            // the picture's height: with h = 568 and bh = 40 the centre is at 488 and the top at
            // 468. The x position includes the page offset because the button scrolls with the
            // last page.
            enterbutton_->setCenter({w * i + w / 2, h + bh / 2 - 100});
            enterbutton_->setAccessibilityIdentifier("guide-enter");
            // The controller owns the button and the button owns this action, so a strong capture
            // would keep both alive.
            std::weak_ptr<ViewController> weak = weak_from_this();
            enterbutton_->addAction(TouchUpInside, [weak](Control&) {
                if (auto self = std::static_pointer_cast<UserGuideViewController>(weak.lock())) self->guideViewFinish();
            });
            scrollView_->addSubview(enterbutton_);
        }
    }
    view().addSubview(scrollView_);

    // Added to the view itself and after the scroll view, so the dots stay in place above the
    // moving pages.
    pageControl_ = make<PageControl>(Rect(10, h - 50, w - 20, 20));
    pageControl_->setBackgroundColor(Color::clearColor());
    pageControl_->pageIndicatorTintColor = Color::darkGrayColor();
    pageControl_->currentPageIndicatorTintColor = Color::whiteColor();
    pageControl_->setNumberOfPages(kPageCount);
    pageControl_->setAccessibilityIdentifier("guide-dots");
    view().addSubview(pageControl_);
}

// Rounds down to the page whose left edge has been passed: with a width of 320, offset 640 gives 2
// and 639 gives 1. A small pull before the first page, such as -10, gives 0. A width of zero or
// less, or one that is not a number, also gives 0 and avoids the division.
int UserGuideViewController::pageForOffset(double offsetX, double width) {
    if (!(width > 0)) return 0;
    return static_cast<int>(std::floor(std::fabs(offsetX) / width));
}

void UserGuideViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (pageControl_) pageControl_->setCurrentPage(pageForOffset(scrollView.contentOffset().x, scrollView.bounds().width()));
}

void UserGuideViewController::guideViewFinish() {
    Application::shared().setStatusBarHidden(false);
    // The delegate is held weakly; if it is gone, only the status bar is restored.
    if (auto d = delegate.lock()) d->guideDidFinishedShow();
}
