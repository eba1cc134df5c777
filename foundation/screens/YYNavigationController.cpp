/*
 * Answers orientation questions by asking the screen on top of the stack, and falls back to the
 * base navigation controller's answer while the stack is empty.
 */
#include "foundation/screens/YYNavigationController.h"

unsigned YYNavigationController::supportedInterfaceOrientations() const {
    if (auto* top = topViewController()) return top->supportedInterfaceOrientations();
    return NavigationController::supportedInterfaceOrientations();
}

platform::InterfaceOrientation YYNavigationController::preferredInterfaceOrientationForPresentation() const {
    if (auto* top = topViewController()) return top->preferredInterfaceOrientationForPresentation();
    return NavigationController::preferredInterfaceOrientationForPresentation();
}
