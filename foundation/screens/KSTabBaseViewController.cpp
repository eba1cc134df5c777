/*
 * Applies the shared navigation-bar look each time the screen is about to appear; outside a
 * navigation controller it does nothing.
 */
#include "foundation/screens/KSTabBaseViewController.h"

#include "foundation/screens/DDNavigationBarLook.h"
#include "platform/ui/NavigationController.h"

void KSTabBaseViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    setUpNavigationBar();
}

void KSTabBaseViewController::setUpNavigationBar() {
    if (auto* nav = navigationController()) DDNavigationBarLook::apply(*nav);
}
