#pragma once

namespace platform {
class ScrollView;
}

namespace UIScrollViewYYAdditions {

// Scrolls the rectangle (0, 0, 1, 1) into view.
void scrollToTopAnimation(platform::ScrollView& view, bool animated);

}  // namespace UIScrollViewYYAdditions
