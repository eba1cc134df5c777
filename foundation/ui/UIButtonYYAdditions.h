#pragma once

namespace platform {
class Button;
}

namespace UIButtonYYAdditions {

// The width becomes the normal title's width in the title font plus the padding on each side.
void autoWidthWithTitleAndPaddingHorizontal(platform::Button& button, float padding);
// The state's background picture made stretchable from its middle; no picture, no change.
void stretchableBackgroundImageAutoForState(platform::Button& button, unsigned state);

}  // namespace UIButtonYYAdditions
