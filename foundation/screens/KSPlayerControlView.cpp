/*
 * Builds five controls once and places them by arithmetic from the bar's bounds. Two are laid out
 * from the left edge and two from the right, and the slider takes the width left between them.
 */
#include "foundation/screens/KSPlayerControlView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

namespace {

// The fixed sizes and gaps of the bar's controls.
constexpr double kEdge = 10, kGap = 5;
constexpr double kPlayWidth = 44, kExitWidth = 30, kLabelWidth = 50, kControlHeight = 30;

}  // namespace

// Whatever height the caller passes is replaced by kHeight.
KSPlayerControlView::KSPlayerControlView(const platform::Rect& frame)
    : View(platform::Rect(frame.x(), frame.y(), frame.width(), kHeight)) {
    createControl4ControlView();
}

// The constructor runs this once. Another call would add a second set of controls without removing
// the first.
void KSPlayerControlView::createControl4ControlView() {
    playStateControl_ = std::make_shared<platform::Button>(platform::ButtonType::Custom);
    playStateControl_->setBackgroundColor(platform::Color::redColor());
    addSubview(playStateControl_);

    timeReadedLabel_ = std::make_shared<platform::Label>();
    timeReadedLabel_->setBackgroundColor(platform::Color::blackColor());
    addSubview(timeReadedLabel_);

    exitFullScreenBtn_ = std::make_shared<platform::Button>(platform::ButtonType::Custom);
    exitFullScreenBtn_->setBackgroundColor(platform::Color::orangeColor());
    addSubview(exitFullScreenBtn_);

    timeNeedToReadLabel_ = std::make_shared<platform::Label>();
    timeNeedToReadLabel_->setBackgroundColor(platform::Color::blueColor());
    addSubview(timeNeedToReadLabel_);

    progressControl_ = std::make_shared<platform::Slider>();
    progressControl_->setBackgroundColor(platform::Color::yellowColor());
    addSubview(progressControl_);

    // Layout comes last because layoutSubviews uses all five controls and none may be null by
    // then.
    setNeedsLayout();
    layoutIfNeeded();
}

void KSPlayerControlView::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // In a bar 44 high, controls 30 high start at y 7.
    const double y = (h - kControlHeight) / 2;
    const double playX = kEdge;
    const double elapsedX = playX + kPlayWidth + kGap;
    // The right-hand controls are measured back from the right edge. With a width of 320 the exit
    // button starts at 280 and the remaining-time label at 225.
    const double exitX = w - kEdge - kExitWidth;
    const double remainingX = exitX - kGap - kLabelWidth;
    // With a width of 320 the slider runs from 114 to 220, so it is 106 wide. The fixed parts take
    // 214 in all, and at that width or less the slider has no width. It fills the bar's full
    // height, unlike the other controls.
    const double sliderX = elapsedX + kLabelWidth + kGap;
    const double sliderRight = remainingX - kGap;
    playStateControl_->setFrame(platform::Rect(playX, y, kPlayWidth, kControlHeight));
    timeReadedLabel_->setFrame(platform::Rect(elapsedX, y, kLabelWidth, kControlHeight));
    exitFullScreenBtn_->setFrame(platform::Rect(exitX, y, kExitWidth, kControlHeight));
    timeNeedToReadLabel_->setFrame(platform::Rect(remainingX, y, kLabelWidth, kControlHeight));
    // Constraints that cannot all hold give the slider no width rather than a negative one.
    progressControl_->setFrame(platform::Rect(sliderX, 0, std::max(0.0, sliderRight - sliderX), h));
}
