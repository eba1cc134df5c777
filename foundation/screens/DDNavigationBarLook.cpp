/*
 * Gives a navigation bar one fixed look: visible at once, tinted with barColor and opaque. Other
 * screens reuse barColor for their own backgrounds.
 */
#include "foundation/screens/DDNavigationBarLook.h"

#include "platform/ui/NavigationController.h"

namespace DDNavigationBarLook {

platform::Color barColor() { return platform::Color::rgb255(29, 73, 123); }

void apply(platform::NavigationController& nav) {
    nav.setNavigationBarHidden(false, false);
    nav.navigationBar().barTintColor = barColor();
    nav.navigationBar().setTranslucent(false);
}

}  // namespace DDNavigationBarLook
