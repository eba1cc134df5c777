#pragma once
#include <functional>
#include <memory>

#include "platform/ui/NavigationController.h"

class KSModalAnimation;

// The navigation controller of every tab. Every modal presentation made through it becomes a
// horizontal slide (KSModalAnimation): the new screen comes in from the right edge, always
// animated, and slides out to the right when dismissed. A completion given to the
// presentation runs once the slide has ended.
class KSBaseNavigationController : public platform::NavigationController,
                                   public platform::ViewControllerTransitioningDelegate {
public:
    explicit KSBaseNavigationController(std::shared_ptr<platform::ViewController> root = nullptr);
    ~KSBaseNavigationController() override;

    void viewDidLoad() override;

    // The caller's animated flag is ignored: the slide always runs.
    void presentViewController(const std::shared_ptr<platform::ViewController>& vc, bool animated,
                               std::function<void()> completion = {}) override;
    void presentModalViewController(const std::shared_ptr<platform::ViewController>& vc, bool animated);

    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented(
        platform::ViewController& presented, platform::ViewController& presenting,
        platform::ViewController& source) override;
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed(
        platform::ViewController& dismissed) override;

    // Empty hooks.
    virtual void showSelf() {}
    virtual void hideSelf() {}

    // The animator (made when the view loads).
    const std::shared_ptr<KSModalAnimation>& animation() const { return animation_; }

private:
    std::shared_ptr<KSModalAnimation> animation_;
};
