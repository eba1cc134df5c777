/*
 * Shows carousel banners side by side in a paging scroll view, with page dots and a timer that
 * moves them on. setCarousel rebuilds the scroll view and the dots and restarts the timer. Both
 * the timer and the user's finger move the scroll offset, and scrollViewDidScroll derives
 * currentPage_ and the lit dot from it. Taps go to the delegate with the button, whose tag is the
 * banner's index.
 */
#include "square/KSScrollPagingView.h"

#include <chrono>
#include <cmath>

#include "foundation/ui/UIImageViewKSWebImage.h"
#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"

using namespace platform;

KSScrollPagingView::KSScrollPagingView(const Rect& frame) : View(frame) {}

KSScrollPagingView::~KSScrollPagingView() { stopTimer(); }

void KSScrollPagingView::setCarousel(std::vector<KSCarouselObject> pictures) {
    pictures_ = std::move(pictures);
    setupScrollView();
    // Comes after setupScrollView, as the dots must be added later to lie above the banners.
    setupPageControl();
    startTimer();
}

void KSScrollPagingView::setupScrollView() {
    // The old scroll view is taken out first; otherwise each new carousel would stack another one
    // on top of it.
    if (scrollView_) scrollView_->removeFromSuperview();
    imageViews_.clear();
    currentPage_ = 0;
    const double w = bounds().size.width, h = bounds().size.height;
    scrollView_ = make<ScrollView>(bounds());
    scrollView_->setBackgroundColor(Color::blackColor());
    scrollView_->delegate = self();
    scrollView_->setAccessibilityIdentifier("square-banners");
    // The button handlers hold a weak reference, since this view owns the scroll view and its
    // buttons, and a strong one would form a cycle.
    std::weak_ptr<KSScrollPagingView> weak = self();
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        Rect frame(static_cast<double>(i) * w, 0, w, h);
        auto button = make<Button>(ButtonType::Custom, frame);
        button->setTag(static_cast<int>(i));
        button->setAccessibilityIdentifier("square-banner-" + std::to_string(i));
        button->addAction(TouchUpInside, [weak](Control& c) {
            if (auto self = weak.lock()) self->onButtonTapped(static_cast<Button&>(c));
        });
        auto imageView = make<ImageView>();
        imageView->setFrame(frame);
        // The image view has the button's frame and is added after it, so it lies on top and must
        // let touches pass.
        imageView->setUserInteractionEnabled(false);
        UIImageViewKSWebImage::ks_setImageWithURL(*imageView, pictures_[i].thumbnailUrl().value_or(""),
                                                  Picture::named("emergency-loading"), {});
        scrollView_->addSubview(button);
        scrollView_->addSubview(imageView);
        imageViews_.push_back(imageView);
    }
    // Three banners in a view 375 wide give a content width of 1125; the height of 0 leaves
    // nothing to scroll vertically.
    scrollView_->setContentSize({static_cast<double>(pictures_.size()) * w, 0});
    scrollView_->bounces = false;
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    addSubview(scrollView_);
}

void KSScrollPagingView::setupPageControl() {
    if (pageControl_) pageControl_->removeFromSuperview();
    const int n = static_cast<int>(pictures_.size());
    pageControl_ = make<PageControl>();
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setNumberOfPages(n);
    pageControl_->currentPageIndicatorTintColor = Color::whiteColor();
    pageControl_->pageIndicatorTintColor = Color::rgb255(150, 150, 150);
    pageControl_->setFrame(Rect(0, 0, 16.0 * n, 20));
    // Places the dots at the lower right. With 3 banners and a width of 375 the control is 48 wide
    // and centred at 348, so it spans 324 to 372.
    pageControl_->setCenter({frame().size.width - 9.0 * n, frame().size.height - 15});
    pageControl_->setAccessibilityIdentifier("square-banner-dots");
    addSubview(pageControl_);
}

void KSScrollPagingView::startTimer() {
    // Cancels a running timer first, so a second setCarousel does not leave two of them paging.
    stopTimer();
    std::weak_ptr<KSScrollPagingView> weak = self();
    timer_ = RunLoop::main().every(std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(kPagingInterval)),
                                   [weak] {
                                       if (auto self = weak.lock()) self->nextPage();
                                   });
}

void KSScrollPagingView::stopTimer() {
    if (timer_) RunLoop::main().cancel(timer_);
    // Zero marks that no timer is running, which makes a repeated stop harmless.
    timer_ = 0;
}

void KSScrollPagingView::nextPage() {
    if (!scrollView_) return;
    const double n = static_cast<double>(pictures_.size());
    double x = scrollView_->contentOffset().x + bounds().size.width;
    // Wraps to the first banner after the last: with 3 banners of 375 the offsets go 375, 750, and
    // then 1125 exceeds 750 and becomes 0. A single banner or an empty list also ends at 0.
    if (x > (n - 1) * scrollView_->bounds().size.width) x = 0;
    scrollView_->setContentOffset({x, 0}, true);
}

void KSScrollPagingView::scrollViewDidScroll(ScrollView& scrollView) {
    // Ignores a scroll view that setupScrollView has since replaced.
    if (&scrollView != scrollView_.get()) return;
    const double w = Screen::bounds().width;
    if (w <= 0) return;
    // Rounds to the nearest page, so the dot changes halfway: on a 375-point screen offset 180 is
    // still page 0 and 200 is page 1.
    currentPage_ = static_cast<std::int64_t>(std::floor(scrollView.contentOffset().x / w + 0.5));
    if (pageControl_) pageControl_->setCurrentPage(static_cast<int>(currentPage_));
}

void KSScrollPagingView::onButtonTapped(Button& button) {
    if (auto d = delegateInADScrollPagingView.lock()) d->scrollPagingViewWithButtons(button);
}
