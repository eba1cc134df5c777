/*
 * Builds one of two layouts, depending on the constructor: a pager of pictures with indicator
 * bars, or a single picture with a help button. Members that belong to the layout not built stay
 * null or empty. In the pager, didMoveToSuperview registers the view as scroll delegate; from then
 * on the end of a swipe reaches scrollViewDidEndDecelerating, which turns the offset into a page
 * index, and showIndicatorAtIndex repaints the bars.
 */
#include "settings/KSConnectionGuidingView.h"

#include <cmath>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform;

KSConnectionGuidingView::KSConnectionGuidingView(const Rect& frame, const std::vector<PicturePtr>& images)
    : View(frame) {
    const double w = frame.width(), h = frame.height();
    const auto n = static_cast<double>(images.size());
    guideScrollView_ = std::make_shared<ScrollView>(Rect(0, 0, w, h));
    // Made for three pictures.
    guideScrollView_->setContentSize(Size(3 * w, h));
    guideScrollView_->pagingEnabled = true;
    guideScrollView_->bounces = false;
    guideScrollView_->showsHorizontalScrollIndicator = false;
    guideScrollView_->showsVerticalScrollIndicator = false;
    addSubview(guideScrollView_);
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto page = std::make_shared<ImageView>(images[i]);
        // Pages lie side by side, each one frame wide: at a width of 375 the third picture starts
        // at 750, which is where paging stops for it.
        page->setFrame(Rect(static_cast<double>(i) * w, 0, w, h));
        page->setContentMode(ContentMode::ScaleAspectFit);
        guideScrollView_->addSubview(page);
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Bars are 20 wide with gaps of 10, hence the step of 30. The amount taken from the middle
        // is half the width of the whole group, which centres it: three bars at a width of 375
        // start at 187.5 - 40 = 147.5 and end at 227.5. They are added to this view and not to the
        // scroll view, so they stay in place while the pages move.
        auto bar = std::make_shared<View>(
            Rect(w / 2 - (n * 10 + (n - 1) * 5) + 30 * static_cast<double>(i), h - 4, 20, 4));
        // The first bar starts white because the pager opens at offset 0 and no scroll callback
        // has run yet.
        bar->setBackgroundColor(i == 0 ? Color::whiteColor() : Color::darkGrayColor());
        addSubview(bar);
        indicatorArray_.push_back(bar);
    }
}

KSConnectionGuidingView::KSConnectionGuidingView(const Rect& frame, std::int32_t errorType) : View(frame) {
    layoutSubViewsOfDisplayWithFrame(frame, errorType);
}

void KSConnectionGuidingView::layoutSubViewsOfDisplayWithFrame(const Rect& frame, std::int32_t errorType) {
    errorType_ = errorType;
    const double W = Screen::bounds().width;
    auto picture = Picture::named("camera_guiding_image");
    guideImageView_ = std::make_shared<ImageView>(picture);
    // A missing picture counts as size 0 by 0. The frame below then shrinks to a point, and the
    // button is still placed relative to it.
    const Size s = picture ? picture->size() : Size(0, 0);
    // The picture is centred and then raised by 10: in a frame of 375 by 200, a picture of 200 by
    // 100 lands at x 87.5, y 40.
    guideImageView_->setFrame(Rect(frame.width() / 2 - s.width / 2, frame.height() / 2 - 10 - s.height / 2, s.width, s.height));
    addSubview(guideImageView_);
    const Rect image = guideImageView_->frame();
    if (errorType == kErrorConnectedElsewhere) {
        // Only the picture goes; its frame was read before and still positions the two lines and
        // the help button.
        guideImageView_->setImage(nullptr);
        auto failed = std::make_shared<Label>(Rect(0, image.y(), W, 30));
        failed->setTextAlignment(TextAlignment::Center);
        failed->setTextColor(Color::whiteColor());
        failed->setText(Localization::string("camera_connect_failed"));
        addSubview(failed);
        auto other = std::make_shared<Label>(Rect(0, failed->frame().maxY() + 10, W, 30));
        other->setTextAlignment(TextAlignment::Center);
        other->setTextColor(Color::whiteColor());
        other->setText(Localization::string("camera_recorder_already_connect_other_phone"));
        addSubview(other);
    }
    auto help = Picture::named("camera_guiding_help_normal");
    const Size hs = help ? help->size() : Size(0, 0);
    // The 5 added to the left is taken off the width, so the button's right edge stays level with
    // the picture's.
    guideHelpBtn_ = std::make_shared<Button>(ButtonType::Custom,
                                             Rect(image.x() + 5, image.maxY() + 10, image.width() - 5, hs.height));
    guideHelpBtn_->setImage(help);
    guideHelpBtn_->imageEdgeInsets = EdgeInsets{(image.height() - hs.height) / 2, 0, (image.height() - hs.height) / 2,
                                                image.width() - hs.width};
    // The label fills the button to the right of the help icon and ends 5 before its edge: a
    // button 195 wide with an icon 40 wide leaves 150. The lower bound of 0 prevents a negative
    // width when the picture is missing or very narrow.
    describeLabel_ = std::make_shared<Label>(
        Rect(hs.width, 0, std::max(0.0, guideHelpBtn_->frame().width() - hs.width - 5), hs.height));
    describeLabel_->setTextColor(Color::whiteColor());
    describeLabel_->setTextAlignment(TextAlignment::Right);
    describeLabel_->setText(Localization::string("camera_look_help"));
    guideHelpBtn_->addSubview(describeLabel_);
    addSubview(guideHelpBtn_);
}

void KSConnectionGuidingView::didMoveToSuperview() {
    View::didMoveToSuperview();
    // This cannot be done in the constructor, because shared_from_this works only once a
    // shared_ptr owns the view. The single-picture layout has no scroll view and skips it.
    if (guideScrollView_) guideScrollView_->delegate = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this());
}

void KSConnectionGuidingView::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    const double w = scrollView.bounds().width();
    // A view without width would make the division below meaningless.
    if (w <= 0) return;
    showIndicatorAtIndex(static_cast<std::int64_t>(std::floor(scrollView.contentOffset().x / w)));
}

void KSConnectionGuidingView::showIndicatorAtIndex(std::int64_t index) {
    // Only a bar that exists: with fewer pictures than pages the last page has none.
    if (index < 0 || index >= static_cast<std::int64_t>(indicatorArray_.size())) return;
    // Every bar is repainted, so the previously white one turns grey without its index being
    // remembered.
    for (std::size_t i = 0; i < indicatorArray_.size(); ++i)
        indicatorArray_[i]->setBackgroundColor(static_cast<std::int64_t>(i) == index ? Color::whiteColor()
                                                                                      : Color::darkGrayColor());
}
