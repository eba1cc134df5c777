/*
 * Brings a scroll view back to its start by making the one-point square at the origin visible.
 */
#include "foundation/ui/UIScrollViewYYAdditions.h"

#include "platform/ui/ScrollView.h"

namespace UIScrollViewYYAdditions {

void scrollToTopAnimation(platform::ScrollView& view, bool animated) {
    view.scrollRectToVisible(platform::Rect(0, 0, 1, 1), animated);
}

}  // namespace UIScrollViewYYAdditions
