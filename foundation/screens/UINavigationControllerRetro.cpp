/*
 * Adds a push transition to the navigation controller's own layer, then changes the screen stack
 * with the built-in animation off, so that only one animation is seen. Push and pop differ in the
 * direction and the stack call.
 */
#include "foundation/screens/UINavigationControllerRetro.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"

namespace UINavigationControllerRetro {

namespace {

void addPushTransition(platform::NavigationController& nav, const char* subtype) {
    auto t = std::make_shared<platform::Transition>();
    t->type = "push";
    t->subtype = subtype;
    t->duration = kDuration;
    t->timingFunction = platform::TimingFunction::easeInEaseOut();
    nav.view().layer().addAnimation(t, "transition");
}

}  // namespace

void pushViewControllerRetro(platform::NavigationController& nav, const std::shared_ptr<platform::ViewController>& vc) {
    addPushTransition(nav, "fromRight");
    nav.pushViewController(vc, false);
}

void popViewControllerRetro(platform::NavigationController& nav) {
    // Added before the pop, so that the change of screen happens under the transition.
    addPushTransition(nav, "fromLeft");
    nav.popViewController(false);
}

}  // namespace UINavigationControllerRetro
