#pragma once
#include "platform/text/Color.h"

namespace platform {
class NavigationController;
}

// The look the app's own screens give their navigation bar when they appear.
namespace DDNavigationBarLook {

// Red 29, green 73, blue 123, opaque.
platform::Color barColor();
// Shows the bar (not animated) in the app's colour, not translucent.
void apply(platform::NavigationController& nav);

}  // namespace DDNavigationBarLook
