/*
 * Keeps a stack of child screens and shows the top one under a navigation bar. Push and pop share
 * one path: change the stack, pass its items to the bar, then hand the old and new top to the
 * transition, which moves the views, makes the appearance calls and tells the delegate. Setting
 * the whole list joins that path when it leaves a different screen on top. As the stack is already
 * final when the transition starts, layout and clean-up can ask it who is on top and who has gone.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace platform {

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : bar_(std::make_shared<NavigationBar>(Rect(0, 20, Screen::bounds().width, NavigationBar::Height))) {
    if (root) {
        addChildViewController(root);
        stack_.push_back(std::move(root));
    }
    updateBarItems();
}

NavigationController::~NavigationController() = default;

NavigationBar& NavigationController::navigationBar() { return *bar_; }

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Rect(Point{}, Screen::bounds()));
    v->setBackgroundColor(Color::whiteColor());
    setView(v);
    v->addSubview(bar_);
    popGesture_ = std::make_shared<ScreenEdgePanGestureRecognizer>();
    // Weak, because this controller owns the recogniser: a strong pointer in its action would form
    // a cycle and keep both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    popGesture_->addAction([weak](GestureRecognizer& g) {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (!self || g.state() != GestureRecognizer::State::Ended) return;
        auto& pan = static_cast<PanGestureRecognizer&>(g);
        // The swipe counts once it has ended more than a third of the way across, about 107 points
        // in a view 320 wide. Until then this handler moves nothing.
        if (self->stack_.size() > 1 && pan.translationInView(&self->view()).x > self->view().bounds().width() / 3)
            self->popViewController(true);
    });
    v->addGestureRecognizer(popGesture_);
}

void NavigationController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->onBack = [weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->popViewController(true);
    };
    if (ViewController* top = topViewController()) {
        // Index 0 puts the screen behind the bar, which loadView has already added.
        view().insertSubview(top->viewPtr(), 0);
    }
    layoutContent();
}

Rect NavigationController::contentFrame() const {
    // Asking for view() would load it, so before loading the answer is the whole screen.
    if (!isViewLoaded()) return Rect(Point{}, Screen::bounds());
    Rect b = const_cast<NavigationController*>(this)->view().bounds();
    double status = Application::shared().isStatusBarHidden() ? 0 : 20;
    // Under a hidden or translucent bar the screen starts at 0. Below an opaque one it starts at
    // 20 + 44 = 64, or at 44 without a status bar; a view 568 high then leaves 504.
    double top = (barHidden_ || bar_->isTranslucent()) ? 0 : status + NavigationBar::Height;
    return Rect(0, top, b.width(), std::max(0.0, b.height() - top));
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    double status = Application::shared().isStatusBarHidden() ? 0 : 20;
    bar_->setFrame(Rect(0, status, view().bounds().width(), NavigationBar::Height));
    bar_->setHidden(barHidden_);
    view().bringSubviewToFront(bar_.get());
    // The new top may not be loaded or inserted yet when layout runs. Testing isViewLoaded() first
    // keeps layout from loading it.
    if (ViewController* top = topViewController())
        if (top->isViewLoaded() && top->view().superview() == &view()) top->view().setFrame(contentFrame());
}

void NavigationController::viewWillLayoutSubviews() { layoutContent(); }

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (ViewController* top = topViewController()) return {top};
    return {};
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    if (presentedViewController()) return presentedViewController();
    return top;
}

void NavigationController::updateBarItems() {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& vc : stack_) {
        vc->navigationItem();
        // This pointer shares ownership of the screen but points at its item, so the item stays
        // valid for as long as the bar lists it.
        items.push_back(std::shared_ptr<NavigationItem>(vc, &vc->navigationItem()));
    }
    bar_->setItems(std::move(items));
}

void NavigationController::tabBarVisibilityMayChange() {
    if (TabBarController* tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

// The caller has already changed stack_; from is the former top or null, and removed lists the
// screens that left. Off screen the views are swapped and everything ends at once. On screen,
// appearance calls are opened for both screens here and closed in finish, which runs directly or
// when the slide ends.
void NavigationController::transition(ViewController* from, const std::shared_ptr<ViewController>& to, bool animated,
                                      bool forward, std::vector<std::shared_ptr<ViewController>> removed) {
    // Held until finish has run, so the controller and both screens survive a slide even if their
    // owners drop them. shared_from_this needs the controller to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    std::shared_ptr<ViewController> fromHold = from ? from->shared_from_this() : nullptr;
    View& toView = to->view();  // loads it first, as the phone does
    if (auto d = delegate.lock()) d->willShowViewController(*this, *to, animated);
    bool onScreen = isViewLoaded() && (appearance() == Appearance::Appeared || appearance() == Appearance::Appearing);
    auto cleanUp = [self, removed] {
        // The stack is looked at when this runs, not when the slide starts: a screen popped and
        // then pushed again during the slide is back in it and keeps its parent.
        for (auto& vc : removed)
            if (std::find(self->stack_.begin(), self->stack_.end(), vc) == self->stack_.end())
                vc->removeFromParentViewController();
    };
    if (!onScreen) {
        // Without a view there is nothing to insert into; viewDidLoad puts in whichever screen is
        // on top by then.
        if (isViewLoaded()) {
            if (from && from->isViewLoaded() && from->view().superview() == &view()) from->view().removeFromSuperview();
            view().insertSubview(to->viewPtr(), 0);
            layoutContent();
        }
        cleanUp();
        tabBarVisibilityMayChange();
        if (auto d = delegate.lock()) d->didShowViewController(*this, *to, animated);
        return;
    }
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    tabBarVisibilityMayChange();
    if (from && from->isViewLoaded() && from->view().superview() == &view()) {
        // A pushed screen slides in over the old one, while a popped one slides away and uncovers
        // the screen beneath.
        if (forward)
            view().insertSubviewAbove(to->viewPtr(), &from->view());
        else
            view().insertSubviewBelow(to->viewPtr(), &from->view());
    } else {
        view().insertSubview(to->viewPtr(), 0);
    }
    toView.setFrame(contentFrame());
    layoutContent();
    // A count and not a flag, since another transition can begin before this slide ends. Each
    // finish takes off its own one.
    ++transitions_;
    auto finish = [self, fromHold, to, animated, cleanUp](bool) {
        if (fromHold && fromHold->isViewLoaded()) {
            fromHold->view().setTransform({});
            // The old screen may have become the top again during the slide; its view must then
            // stay, or the stack would show nothing.
            if (fromHold.get() != to.get() && fromHold->view().superview() == &self->view() &&
                fromHold.get() != self->topViewController())
                fromHold->view().removeFromSuperview();
        }
        to->view().setTransform({});
        if (fromHold) fromHold->endAppearanceTransition();
        to->endAppearanceTransition();
        cleanUp();
        --self->transitions_;
        if (auto d = self->delegate.lock()) d->didShowViewController(*self, *to, animated);
    };
    // With no former screen there is nothing to slide against, so finish runs at once even when
    // animation was asked for.
    if (!animated || !from) {
        finish(true);
        return;
    }
    double w = view().bounds().width();
    View* fv = &from->view();
    View* tv = &toView;
    // At width 320 a push brings the new view from 320 to 0 and moves the old one to about -107. A
    // pop does the reverse: the lower view comes from -107 and the top one leaves to 320.
    tv->setTransform(AffineTransform::translation(forward ? w : -w / 3, 0));
    View::animate(
        TransitionDuration,
        [fv, tv, w, forward] {
            tv->setTransform({});
            fv->setTransform(AffineTransform::translation(forward ? -w / 3 : w, 0));
        },
        finish);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    // A screen can be in the stack once. Pushing one that is already there changes nothing and
    // does not bring it to the top.
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    ViewController* old = topViewController();
    addChildViewController(vc);
    stack_.push_back(vc);
    updateBarItems();
    transition(old, vc, animated, true, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root cannot be popped: with one screen or none the result is null and the stack stays as
    // it was.
    if (stack_.size() < 2) return nullptr;
    auto top = stack_.back();
    stack_.pop_back();
    updateBarItems();
    transition(top.get(), stack_.back(), animated, false, {top});
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.size() < 2) return {};
    return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* vc,
                                                                                       bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& x) { return x.get() == vc; });
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Copied before the erase. From A, B, C, D, popping to B returns C and D, in stack order.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    auto top = stack_.back();
    stack_.erase(it + 1, stack_.end());
    updateBarItems();
    transition(top.get(), stack_.back(), animated, false, removed);
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    vcs.erase(std::remove(vcs.begin(), vcs.end(), nullptr), vcs.end());
    auto oldTop = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& old : stack_)
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) removed.push_back(old);
    // Worked out before stack_ is replaced. From A, B, C, the list A, D slides D in like a push,
    // since D is new; the list A, B slides back to B like a pop.
    bool forward = !vcs.empty() && std::find(stack_.begin(), stack_.end(), vcs.back()) == stack_.end();
    for (auto& vc : vcs) addChildViewController(vc);
    stack_ = std::move(vcs);
    updateBarItems();
    // With no screen to go to there is no transition, so the old view is taken out here and the
    // delegate is not called.
    if (stack_.empty()) {
        if (oldTop && oldTop->isViewLoaded()) oldTop->view().removeFromSuperview();
        for (auto& vc : removed) vc->removeFromParentViewController();
        return;
    }
    // The same screen is still on top, so nothing moves; just the screens dropped from beneath it
    // lose their parent.
    if (oldTop == stack_.back()) {
        for (auto& vc : removed) vc->removeFromParentViewController();
        return;
    }
    transition(oldTop.get(), stack_.back(), animated, forward, removed);
}

}  // namespace platform
