#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"

namespace platform {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class TransitionContext;
class View;
class ViewController;

enum class ModalPresentationStyle { FullScreen, OverFullScreen, Custom };

// Animates a presentation or dismissal (what a transitioning delegate hands out).
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext& context) = 0;
    // Must end with context.completeTransition().
    virtual void animateTransition(TransitionContext& context) = 0;
};

// Chooses the animators of a custom presentation.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresented(
        ViewController& /*presented*/, ViewController& /*presenting*/, ViewController& /*source*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissed(
        ViewController& /*dismissed*/) {
        return nullptr;
    }
};

// What an animator works with: the container view, the two controllers and their views.
class TransitionContext {
public:
    enum class Key { From, To };
    virtual ~TransitionContext() = default;
    virtual View& containerView() = 0;
    virtual ViewController* viewControllerForKey(Key key) = 0;
    virtual View* viewForKey(Key key) = 0;
    virtual Rect finalFrameFor(ViewController& vc) = 0;
    virtual bool isAnimated() const = 0;
    virtual void completeTransition(bool didComplete) = 0;
    virtual bool transitionWasCancelled() const = 0;
};

// A screen: its view (loaded on first use), the appearance callbacks in the phone's order,
// its place among containers (navigation and tab-bar controllers, children) and modal
// presentation. Held by shared pointers.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded (loadView, then viewDidLoad) when first asked for.
    View& view();
    const std::shared_ptr<View>& viewPtr();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<View> v);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();
    const std::shared_ptr<TabBarItem>& tabBarItemPtr();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }

    // Containers.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController*) {}
    virtual void didMoveToParentViewController(ViewController*) {}
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Modal presentation. The presenting controller is the root of this one's container
    // chain (or the controller on top of its presentations).
    virtual void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                       std::function<void()> completion = {});
    virtual void dismissViewController(bool animated, std::function<void()> completion = {});
    // The screen presented by this one or by a container it stands in.
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { modalStyle_ = s; }
    std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Status bar and orientation.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return OrientationMaskAllButUpsideDown; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Portrait;
    }

    // Appearance: containers bracket the callbacks of their children with these.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
    // Containers tell which children take their appearance calls (default: all children).
    virtual std::vector<ViewController*> appearanceChildren() const;

    Responder* nextResponder() const override;
    virtual std::string debugDescription() const;
    std::string className() const;

protected:
    Window* responderWindow() const override;
    void setParent(ViewController* p) { parent_ = p; }
    friend class NavigationController;
    friend class TabBarController;

private:
    void runPresentation(const std::shared_ptr<ViewController>& presented, bool animated, std::function<void()> completion);
    void runDismissal(bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loading_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navItem_;
    std::shared_ptr<TabBarItem> tabItem_;
    bool hidesBottomBar_ = false;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<View> presentationContainer_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    bool beingPresented_ = false, beingDismissed_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
};

}  // namespace platform
