/*
 * Builds the cards once, then moves the scroll view that holds them across a fixed dark backdrop.
 * It waits one screen width to the right, show() slides it to x 0 and hide() to one width left of
 * the screen. The page control and the scroll view drive each other: a change on the control
 * scrolls the cards, and a finished swipe sets the control.
 */
#include "settings/KSGuideCardPagerView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Picture.h"

using namespace platform;

KSGuideCardPagerView::KSGuideCardPagerView(const std::vector<std::string>& pictureNames, const std::string& titleKey)
    : View(Rect(0, 0, Screen::bounds().width, Screen::bounds().height)) {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    const int n = static_cast<int>(pictureNames.size());
    setBackgroundColor(Color::blackColor().withAlpha(0.7));
    scrollView_ = std::make_shared<ScrollView>(Rect(W, 0, W, H));
    scrollView_->pagingEnabled = true;
    scrollView_->setContentSize(Size(W * n, H));
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->setAccessibilityIdentifier("guide-cards");
    addSubview(scrollView_);

    auto first = pictureNames.empty() ? nullptr : Picture::named(pictureNames.front());
    // The first picture sets the height for all cards, whatever the proportions of the others. On
    // a 375-wide screen a 630 by 840 picture gives 315 * 840 / 630 = 420.
    cardHeight_ = first && first->size().width > 0 ? (W - 60) * first->size().height / first->size().width : 0;
    for (int i = 0; i < n; ++i) {
        auto card = std::make_shared<ImageView>(Picture::named(pictureNames[static_cast<std::size_t>(i)]));
        // Each card is inset 30 on both sides of its page. With a width of 375, card 1 runs from x
        // 405 to 720 within the page from 375 to 750.
        card->setFrame(Rect(i * W + 30, (H - cardHeight_) / 2, W - 60, cardHeight_));
        card->setBackgroundColor(Color::white(250.0 / 255.0));
        card->layer().setCornerRadius(10);
        card->setClipsToBounds(true);
        // The close button is a child of the picture view, so it gets taps only while the card
        // accepts touches.
        card->setUserInteractionEnabled(true);
        auto close = std::make_shared<Button>(ButtonType::Custom, Rect(0, 0, 50, 50));
        close->setImage(Picture::named("ic_x_nor"));
        close->setImage(Picture::named("ic_x_pre"), StateHighlighted);
        close->setAccessibilityIdentifier("guide-card-close-" + std::to_string(i));
        close->addAction(TouchUpInside, [this](Control&) { hide(); }, this);
        card->addSubview(close);
        auto title = std::make_shared<Label>(Rect(0, 0, W - 60, 50));
        title->setTextAlignment(TextAlignment::Center);
        title->setFont(Font::systemFont(18));
        title->setTextColor(Color::rgb255(29, 73, 123));
        title->setText(Localization::string(titleKey));
        card->addSubview(title);
        scrollView_->addSubview(card);
        cards_.push_back(card);
    }
    // Added to the overlay and not to the scroll view, so it stays in place while the cards slide
    // or scroll.
    pageControl_ = std::make_shared<PageControl>(Rect(30, (H - cardHeight_) / 2 + cardHeight_, W - 60, 30));
    pageControl_->pageIndicatorTintColor = Color::white(250.0 / 255.0);
    pageControl_->currentPageIndicatorTintColor = Color::rgb255(230, 20, 80);
    pageControl_->setNumberOfPages(n);
    pageControl_->addAction(ValueChanged, [this](Control&) { pageControlValueChange(); }, this);
    addSubview(pageControl_);
}

double KSGuideCardPagerView::cardWidth() const { return Screen::bounds().width - 60; }

// The delegate is set here because shared_from_this() cannot work in the constructor, before a
// shared_ptr owns the view. The frame goes back to the right edge first, since an earlier hide()
// leaves it on the left.
void KSGuideCardPagerView::show() {
    const double W = bounds().width();
    scrollView_->delegate = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this());
    scrollView_->setContentOffset(Point(0, 0));
    pageControl_->setCurrentPage(0);
    Rect f = scrollView_->frame();
    scrollView_->setFrame(Rect(W, f.y(), f.width(), f.height()));
    if (auto* host = hostView()) host->addSubview(shared_from_this());
    auto scroll = scrollView_;
    View::animate(kSlideDuration, [scroll] {
        Rect r = scroll->frame();
        scroll->setFrame(Rect(0, r.y(), r.width(), r.height()));
    });
}

void KSGuideCardPagerView::hide() {
    auto scroll = scrollView_;
    View::animate(kSlideDuration, [scroll] {
        Rect r = scroll->frame();
        scroll->setFrame(Rect(-r.width(), r.y(), r.width(), r.height()));
    });
    std::weak_ptr<View> weak = shared_from_this();
    // The 300 ms must match kSlideDuration: a shorter delay would remove the overlay in mid-slide.
    // The weak pointer lets the view be destroyed before the timer fires.
    RunLoop::main().postAfter(std::chrono::milliseconds(300), [weak] {
        if (auto self = weak.lock()) self->removeFromSuperview();
    });
}

void KSGuideCardPagerView::pageControlValueChange() {
    const double x = pageControl_->currentPage() * scrollView_->bounds().width();
    auto scroll = scrollView_;
    View::animate(kSlideDuration, [scroll, x] { scroll->setContentOffset(Point(x, 0)); });
}

// At width 375 an offset of 750 gives page 2, and a negative offset floors to -1 and is clamped to
// 0. Without cards, last is held at 0, because std::clamp needs an upper bound not below the lower
// one.
void KSGuideCardPagerView::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    const double w = scrollView.bounds().width();
    if (w <= 0) return;
    const int last = std::max(0, static_cast<int>(cards_.size()) - 1);
    const int page = static_cast<int>(std::floor(scrollView.contentOffset().x / w));
    pageControl_->setCurrentPage(std::clamp(page, 0, last));
}
