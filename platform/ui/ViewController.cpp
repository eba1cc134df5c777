/*
 * Gives each controller its view on first use, keeps the links between parents and children and
 * between presenting and presented screens, and moves screens on and off the window. A
 * presentation goes from presentViewController through runPresentation, a dismissal from
 * dismissViewController through runDismissal. Both make a closure for the closing steps and, when
 * a window is there, hand it to a ModalContext, which runs it when the transition completes.
 * Appearance calls come in pairs: begin runs before the movement and end in the closing steps.
 * Owners hold children and presented screens by shared pointers, while parent_ and presenting_ are
 * plain back pointers that must be cleared when a link ends.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cstdio>

#include "platform/Device.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TypeName.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kModalDuration = 0.35;

// The context a presentation or dismissal animator works in.
class ModalContext : public TransitionContext {
public:
    ModalContext(std::shared_ptr<View> container, ViewController* from, ViewController* to, bool animated,
                 std::function<void(bool)> done)
        : container_(std::move(container)), from_(from), to_(to), animated_(animated), done_(std::move(done)) {}
    View& containerView() override { return *container_; }
    ViewController* viewControllerForKey(Key k) override { return k == Key::From ? from_ : to_; }
    View* viewForKey(Key k) override {
        ViewController* vc = viewControllerForKey(k);
        return vc ? &vc->view() : nullptr;
    }
    // Only the incoming controller has a final frame, the whole container; the outgoing one gets
    // an empty rectangle.
    Rect finalFrameFor(ViewController& vc) override {
        return &vc == to_ ? container_->bounds() : Rect();
    }
    bool isAnimated() const override { return animated_; }
    // Only the first call counts. The flag is set before the closure runs, so a second call made
    // from inside the closure returns at once.
    void completeTransition(bool didComplete) override {
        if (completed_) return;
        completed_ = true;
        cancelled_ = !didComplete;
        // The context may be holding itself for an animator: it goes once this call ends.
        auto keep = std::move(self_);
        // Moved into a local so that the controllers and views the closure captured are released
        // when this call ends, even if someone still holds the context.
        auto done = std::move(done_);
        if (done) done(didComplete);
    }
    // An animator only gets a reference: the context keeps itself until it is completed.
    void keepUntilCompleted(std::shared_ptr<ModalContext> self) {
        // A completed context must not take the reference, as nothing would clear it again. Until
        // then the animator has to call completeTransition, or the context stays alive and the
        // closing steps do not run.
        if (!completed_) self_ = std::move(self);
    }
    bool transitionWasCancelled() const override { return cancelled_; }

private:
    std::shared_ptr<View> container_;
    ViewController* from_;
    ViewController* to_;
    bool animated_;
    std::function<void(bool)> done_;
    std::shared_ptr<ModalContext> self_;
    bool completed_ = false, cancelled_ = false;
};

// Follows parents to the outermost container: for a screen in a navigation controller inside a tab
// bar controller, that is the tab bar controller. Null comes back only for null.
ViewController* rootAncestor(ViewController* vc) {
    while (vc && vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}

}  // namespace

ViewController::ViewController() = default;

// Children, the presented screen and the view may be held elsewhere and outlive this controller,
// so their plain pointers to it are cleared. The view is left alone if another controller has
// taken it over.
ViewController::~ViewController() {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    for (auto& c : children_) c->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
}

View& ViewController::view() { return *viewPtr(); }

// Loads on first use. While loadView runs, loading_ stops a nested call from loading again, so
// such a call returns null until setView has been called. viewDidLoad runs last, with the view set
// and the flag down, so it may use view() freely.
const std::shared_ptr<View>& ViewController::viewPtr() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // Covers an override of loadView that sets no view.
        if (!view_) setView(std::make_shared<View>(Rect(Point{}, Screen::bounds())));
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() { setView(std::make_shared<View>(Rect(Point{}, Screen::bounds()))); }

// The navigation item is made here if need be, but the tab item is only updated when it exists;
// one made later takes its title from title_.
void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem().setTitle(t);
    if (tabItem_) tabItem_->setTitle(t);
}

NavigationItem& ViewController::navigationItem() {
    if (!navItem_) {
        navItem_ = std::make_shared<NavigationItem>();
        navItem_->setTitle(title_);
    }
    return *navItem_;
}

TabBarItem& ViewController::tabBarItem() { return *tabBarItemPtr(); }

const std::shared_ptr<TabBarItem>& ViewController::tabBarItemPtr() {
    if (!tabItem_) {
        tabItem_ = std::make_shared<TabBarItem>();
        tabItem_->setTitle(title_);
    }
    return tabItem_;
}

// Only a direct parent is refreshed; a tab bar controller further up is not told.
void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    tabItem_ = std::move(item);
    if (auto* tab = dynamic_cast<TabBarController*>(parent_)) tab->refreshTabBar();
}

// Null, the controller itself and a child already here are ignored. A child of another parent
// leaves it first, so it is in one children list at a time. Neither the child's view nor
// didMoveToParentViewController is handled here.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* p = parent_;
    if (!p) return;
    // The parent's list may hold the last reference, and erasing it would destroy this controller
    // in the middle of the method.
    auto keep = weak_from_this().lock();
    auto& c = p->children_;
    c.erase(std::remove_if(c.begin(), c.end(), [&](auto& x) { return x.get() == this; }), c.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller does not find itself, and the
// nearest one wins. It does not cross from a presented screen to its presenter.
NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
    return nullptr;
}

// The presenter is usually an outermost container, and may be the tab bar controller itself. Its
// own search starts above it and finds nothing, which is why the presenter is also tested
// directly.
TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
    // A presented screen belongs to the tab bar of the screen that presented it.
    for (const ViewController* v = this; v; v = v->parent_)
        if (v->presenting_) return v->presenting_->tabBarController() ? v->presenting_->tabBarController()
                                                                        : dynamic_cast<TabBarController*>(v->presenting_);
    return nullptr;
}

// The link is kept on the presenting container, so ancestors are searched too: a screen inside a
// navigation controller sees what that navigation controller presents.
ViewController* ViewController::presentedViewController() const {
    for (const ViewController* v = this; v; v = v->parent_)
        if (v->presented_) return v->presented_.get();
    return nullptr;
}

ViewController* ViewController::presentingViewController() const {
    for (const ViewController* v = this; v; v = v->parent_)
        if (v->presenting_) return v->presenting_;
    return nullptr;
}

// The list is a fresh copy, so the appearance loops do not walk children_ itself while callbacks
// may change it.
std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> out;
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

// A repeated call in the same direction stops here and does not reach the children. A change of
// direction midway is accepted: Appearing followed by begin(false) becomes Disappearing, and the
// next end calls viewDidDisappear without a viewDidAppear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = weak_from_this().lock();
    if (appearing) {
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        viewPtr();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (ViewController* c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

// The state left by begin decides which callback runs, with the animated flag stored then. A
// settled controller gets no callback, but its children are still asked.
void ViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    }
    for (ViewController* c : appearanceChildren()) c->endAppearanceTransition();
}

// If container N already presents B, a call from a screen inside N makes B the presenter, so
// presentations form a single chain. A refused call returns without running the completion.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc || vc.get() == this) return;
    // The screen on top of the presentations made from this screen's container presents.
    ViewController* presenter = rootAncestor(this);
    while (presenter->presented_) presenter = rootAncestor(presenter->presented_.get());
    if (vc->presenting_ || vc->parent_) return;  // already on screen elsewhere
    presenter->runPresentation(vc, animated, std::move(completion));
}

void ViewController::runPresentation(const std::shared_ptr<ViewController>& presented, bool animated,
                                     std::function<void()> completion) {
    auto self = shared_from_this();
    // Reads view_ only when loaded, so that asking for the window does not load the view.
    Window* window = isViewLoaded() ? view_->window() : nullptr;
    presented_ = presented;
    presented->presenting_ = this;
    presented->beingPresented_ = true;
    if (!window) {
        // Not on screen: the relation holds, nothing is shown.
        presented->beingPresented_ = false;
        if (completion) completion();
        return;
    }
    auto container = std::make_shared<View>(window->bounds());
    container->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    container->setOpaque(false);
    presentationContainer_ = container;
    window->addSubview(container);
    // Only the full-screen style takes the presenter off screen; with other styles it stays
    // beneath and gets no appearance calls.
    bool fromDisappears = presented->modalStyle_ == ModalPresentationStyle::FullScreen;
    View& toView = presented->view();
    toView.setFrame(container->bounds());
    toView.setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (fromDisappears) beginAppearanceTransition(false, animated);
    presented->beginAppearanceTransition(true, animated);

    // Stays null unless the style is Custom and the delegate is alive and supplies an animator; an
    // animated transition then falls back to the slide.
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    if (presented->modalStyle_ == ModalPresentationStyle::Custom)
        if (auto d = presented->transitioningDelegate.lock())
            animator = d->animationControllerForPresented(*presented, *this, *this);

    std::weak_ptr<ViewController> weakSelf = self;
    // Holds the presenter weakly, so a running transition does not keep it alive, but holds the
    // presented screen, container and animator strongly. The animator is captured only for its
    // lifetime, since the local pointer ends when this function returns.
    auto done = [weakSelf, presented, container, fromDisappears, animator, completion](bool ok) {
        auto me = weakSelf.lock();
        presented->beingPresented_ = false;
        if (!me) return;
        // A cancelled presentation undoes the links and views. The presenter is still
        // Disappearing, so it is taken through Appearing to Appeared, and the new screen is taken
        // the other way. The completion is not run.
        if (!ok) {
            presented->view().removeFromSuperview();
            container->removeFromSuperview();
            me->presented_.reset();
            presented->presenting_ = nullptr;
            me->presentationContainer_.reset();
            if (fromDisappears) {
                me->beginAppearanceTransition(true, false);
                me->endAppearanceTransition();
            }
            presented->beginAppearanceTransition(false, false);
            presented->endAppearanceTransition();
            return;
        }
        // A custom animator may not have added the view itself; the other paths already have.
        if (presented->view().superview() != container.get()) container->addSubview(presented->viewPtr());
        // Removed only now, because the presenter has to stay visible behind the incoming screen
        // during the movement.
        if (fromDisappears && me->isViewLoaded()) me->view().removeFromSuperview();
        if (fromDisappears) me->endAppearanceTransition();
        presented->endAppearanceTransition();
        if (completion) completion();
    };
    auto ctx = std::make_shared<ModalContext>(container, this, presented.get(), animated, done);
    if (animated && animator) {
        ctx->keepUntilCompleted(ctx);
        animator->animateTransition(*ctx);
        return;
    }
    container->addSubview(presented->viewPtr());
    if (!animated) {
        // Completes within this call, so the caller's completion runs before presentViewController
        // returns.
        ctx->completeTransition(true);
        return;
    }
    // The phone's default: the screen slides up from the bottom.
    toView.setTransform(AffineTransform::translation(0, container->bounds().height()));
    View* tv = &toView;
    // With a container 480 points high, the view starts 480 points down and moves to 0. The
    // context is told true whatever the animation reports, so an interrupted slide still finishes
    // the presentation.
    View::animate(kModalDuration, [tv] { tv->setTransform({}); }, [ctx](bool) { ctx->completeTransition(true); });
}

// At each level, what the controller presents goes before the controller itself. If A presents B
// and B presents C, a call on B or on C removes C. With no presentation found, the completion is
// not run.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    for (ViewController* v = this; v; v = v->parent_) {
        if (v->presented_) {
            v->runDismissal(animated, std::move(completion));
            return;
        }
        if (v->presenting_) {
            v->presenting_->runDismissal(animated, std::move(completion));
            return;
        }
    }
}

void ViewController::runDismissal(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    auto presented = presented_;
    // A second call during a dismissal is dropped along with its completion.
    if (!presented || presented->beingDismissed_) return;
    // Screens presented over the one going away go first, without animation.
    if (presented->presented_) presented->runDismissal(false, {});
    presented->beingDismissed_ = true;
    auto container = presentationContainer_;
    Window* window = container ? container->window() : nullptr;
    bool fromDisappears = presented->modalStyle_ == ModalPresentationStyle::FullScreen;
    // The argument is ignored, so a dismissal is carried through even if the animator reports a
    // cancel. The captured pointers keep both controllers alive after presented_ is reset below.
    auto finish = [self, presented, container, fromDisappears, completion](bool) {
        presented->beingDismissed_ = false;
        if (presented->isViewLoaded()) {
            // Removed separately from the container, because dismissing a full-screen presentation
            // above it puts this view straight into the window.
            presented->view().removeFromSuperview();
            // Clears the slide so that the view can be presented again from an unmoved position.
            presented->view().setTransform({});
        }
        if (container) container->removeFromSuperview();
        self->presented_.reset();
        self->presentationContainer_.reset();
        presented->presenting_ = nullptr;
        presented->endAppearanceTransition();
        if (fromDisappears) self->endAppearanceTransition();
        if (completion) completion();
    };
    // Without a container in a window there is nothing to animate, but the appearance calls and
    // the clean-up still run.
    if (!window) {
        presented->beginAppearanceTransition(false, false);
        if (fromDisappears) beginAppearanceTransition(true, false);
        finish(true);
        return;
    }
    if (fromDisappears) {
        // The presenting screen comes back under the one that leaves.
        View& v = view();
        // The view was out of the window while covered, so it is fitted to the window's present
        // size.
        v.setFrame(window->bounds());
        window->insertSubview(viewPtr(), 0);
    }
    presented->beginAppearanceTransition(false, animated);
    if (fromDisappears) beginAppearanceTransition(true, animated);
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    if (presented->modalStyle_ == ModalPresentationStyle::Custom)
        if (auto d = presented->transitioningDelegate.lock()) animator = d->animationControllerForDismissed(*presented);
    // The roles are the reverse of a presentation: the presented screen is From and the presenter
    // is To.
    auto ctx = std::make_shared<ModalContext>(container, presented.get(), this, animated, finish);
    if (animated && animator) {
        ctx->keepUntilCompleted(ctx);
        animator->animateTransition(*ctx);
        return;
    }
    if (!animated) {
        ctx->completeTransition(true);
        return;
    }
    View* fv = &presented->view();
    double h = container->bounds().height();
    // The reverse of the presenting slide: 480 points high, the view goes from 0 to 480 down and
    // is then removed by the closing steps.
    View::animate(kModalDuration, [fv, h] { fv->setTransform(AffineTransform::translation(0, h)); },
                  [ctx](bool) { ctx->completeTransition(true); });
}

// Reads view_ directly, so walking the responder chain does not load a view. A screen whose view
// has no superview passes on to its presenter, then to its parent.
Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    if (presenting_) return presenting_;
    return parent_;
}

Window* ViewController::responderWindow() const { return view_ ? view_->window() : nullptr; }

// typeid on the object gives its run-time class, so subclasses show their own name without an
// override.
std::string ViewController::className() const { return typeName(typeid(*this)); }

std::string ViewController::debugDescription() const {
    // A 64-bit address written as 0x and 16 digits needs 19 bytes with the terminator, and
    // snprintf cuts anything longer than the buffer.
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    std::string s;
    s.append("<").append(className()).append(": ").append(addr).append(">");
    return s;
}

}  // namespace platform
