#pragma once
#include <memory>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

// A stack of screens under a navigation bar. Pushing slides the new screen in from the right
// (0.35 s), popping slides it out; the appearance callbacks come in the phone's order: the
// leaving screen's will-disappear, the arriving one's will-appear, then did-disappear and
// did-appear when the slide ends. An edge swipe from the left pops.
class NavigationController : public ViewController {
public:
    static constexpr double TransitionDuration = 0.35;

    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
    virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top screen, or the screen it presents.
    ViewController* visibleViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    // The edge swipe that pops (enabled by default; its delegate may be set).
    GestureRecognizer* interactivePopGestureRecognizer() const { return popGesture_.get(); }
    bool isTransitioning() const { return transitions_ > 0; }

    std::weak_ptr<NavigationControllerDelegate> delegate;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    std::vector<ViewController*> appearanceChildren() const override;

    // The frame a screen of the stack takes in this controller's view.
    Rect contentFrame() const;
    // Lays out the bar and the top screen now.
    void layoutContent();

private:
    void transition(ViewController* from, const std::shared_ptr<ViewController>& to, bool animated, bool forward,
                    std::vector<std::shared_ptr<ViewController>> removed);
    void updateBarItems();
    void tabBarVisibilityMayChange();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> popGesture_;
    bool barHidden_ = false;
    int transitions_ = 0;
};

}  // namespace platform
