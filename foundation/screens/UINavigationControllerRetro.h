#pragma once
#include <memory>

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

// Pushing and popping with a layer push transition (0.25 s, ease in and out) instead of the
// navigation controller's own slide.
namespace UINavigationControllerRetro {

constexpr double kDuration = 0.25;

// The transition comes from the right, then the screen is pushed without animation.
void pushViewControllerRetro(platform::NavigationController& nav, const std::shared_ptr<platform::ViewController>& vc);
// The transition comes from the left, then the top screen is popped without animation.
void popViewControllerRetro(platform::NavigationController& nav);

}  // namespace UINavigationControllerRetro
