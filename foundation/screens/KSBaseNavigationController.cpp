/*
 * Routes modal presentations through one shared animator by acting as the transitioning delegate
 * of each screen it presents. The animator is made in viewDidLoad, and its type is switched just
 * before it is handed out for a presentation or a dismissal.
 */
#include "foundation/screens/KSBaseNavigationController.h"

#include "foundation/screens/KSModalAnimation.h"

KSBaseNavigationController::KSBaseNavigationController(std::shared_ptr<platform::ViewController> root)
    : NavigationController(std::move(root)) {}

KSBaseNavigationController::~KSBaseNavigationController() = default;

void KSBaseNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    animation_ = std::make_shared<KSModalAnimation>();
    // Non-zero sends a dismissed screen out to the right, back over the edge it came in from.
    animation_->setDimissType(1);
}

void KSBaseNavigationController::presentViewController(const std::shared_ptr<platform::ViewController>& vc, bool,
                                                       std::function<void()> completion) {
    if (!vc) return;
    view();  // the animator is made with the view
    // The pointer shares ownership of this controller but points at its delegate base, so the
    // controller must itself be held by a shared_ptr.
    vc->transitioningDelegate =
        std::shared_ptr<platform::ViewControllerTransitioningDelegate>(shared_from_this(), this);
    // Set before the base call, together with the delegate, so both are in place when the
    // presentation starts.
    vc->setModalPresentationStyle(platform::ModalPresentationStyle::Custom);
    NavigationController::presentViewController(vc, true, std::move(completion));
}

void KSBaseNavigationController::presentModalViewController(const std::shared_ptr<platform::ViewController>& vc,
                                                            bool) {
    presentViewController(vc, true, {});
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning> KSBaseNavigationController::animationControllerForPresented(
    platform::ViewController&, platform::ViewController&, platform::ViewController&) {
    // One animator serves both directions, so the type has to be set on each request; otherwise it
    // would repeat the previous movement.
    animation_->setType(KSModalAnimation::kPresent);
    return animation_;
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning> KSBaseNavigationController::animationControllerForDismissed(
    platform::ViewController&) {
    animation_->setType(KSModalAnimation::kDismiss);
    return animation_;
}
