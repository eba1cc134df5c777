/*
 * Fits a button's width to its normal title and makes a background image stretchable; both
 * functions work on what the button holds at the time, so a title or image set later needs another
 * call.
 */
#include "foundation/ui/UIButtonYYAdditions.h"

#include <limits>

#include "foundation/NSStringYYAdditions.h"
#include "platform/ui/Button.h"

namespace UIButtonYYAdditions {

void autoWidthWithTitleAndPaddingHorizontal(platform::Button& button, float padding) {
    std::string title = button.titleForState(platform::StateNormal);
    // The unbounded width keeps word wrap from breaking the title, so its full width is measured.
    platform::Size limit{std::numeric_limits<double>::max(), button.frame().height()};
    platform::Size s = NSStringYYAdditions::yySizeWithFont(title, button.titleLabel().font(), limit,
                                                           platform::LineBreakMode::WordWrap);
    float width = 2 * padding + static_cast<float>(s.width);
    platform::Rect f = button.frame();
    button.setFrame(platform::Rect(f.x(), f.y(), width, f.height()));
}

void stretchableBackgroundImageAutoForState(platform::Button& button, unsigned state) {
    auto image = button.backgroundImage(state);
    if (!image) return;
    // Caps are whole numbers: an image 21 wide gets a left cap of 10.
    int left = static_cast<int>(image->size().width / 2), top = static_cast<int>(image->size().height / 2);
    button.setBackgroundImage(image->stretchable(left, top), state);
}

}  // namespace UIButtonYYAdditions
