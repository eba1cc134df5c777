/*
 * Keeps a list of child controllers, shows the selected one's view beneath the tab bar and swaps
 * views when the selection changes. Taps and calls from code meet in showTab, but only taps
 * consult the delegate. While the controller is on screen, each swap is wrapped in paired
 * appearance calls, old child and new. Frames are set in viewWillLayoutSubviews, which the other
 * methods also call directly after a change.
 */
#include "platform/ui/TabBarController.h"

#include "platform/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace platform {

TabBarController::TabBarController()
    : bar_(std::make_shared<TabBar>(Rect(0, Screen::bounds().height - TabBar::Height, Screen::bounds().width, TabBar::Height))) {
    bar_->setAccessibilityIdentifier("tab-bar");
}

TabBarController::~TabBarController() = default;

TabBar& TabBarController::tabBar() { return *bar_; }

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Rect(Point{}, Screen::bounds()));
    v->setBackgroundColor(Color::whiteColor());
    setView(v);
    v->addSubview(bar_);
}

void TabBarController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The controller owns the bar and the bar owns this closure, so a strong capture would keep
    // both alive for good.
    bar_->onTap = [weak](int index) {
        if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) self->userSelected(static_cast<std::size_t>(index));
    };
    // Tabs may be set before the view loads; the selected one is put in now, at index 0 so that it
    // lies under the bar.
    if (ViewController* sel = selectedViewController()) view().insertSubview(sel->viewPtr(), 0);
    viewWillLayoutSubviews();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
    ViewController* old = selectedViewController();
    bool onScreen = isViewLoaded() && isVisible();
    // The outgoing child gets its full disappearance while it is still a child; only then are the
    // old tabs detached.
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view().removeFromSuperview();
    if (old && onScreen) old->endAppearanceTransition();
    for (auto& t : tabs_) t->removeFromParentViewController();
    tabs_.clear();
    for (auto& vc : vcs) {
        // Null entries are dropped, so later tabs move down: {a, null, b} gives b index 1.
        if (!vc) continue;
        addChildViewController(vc);
        tabs_.push_back(vc);
    }
    // A new list always starts at its first tab, whatever was selected before.
    selected_ = 0;
    refreshTabBar();
    if (ViewController* sel = selectedViewController()) {
        if (onScreen) sel->beginAppearanceTransition(true, false);
        if (isViewLoaded()) view().insertSubview(sel->viewPtr(), 0);
        viewWillLayoutSubviews();
        if (onScreen) sel->endAppearanceTransition();
    }
    updateTabBarVisibility();
}

void TabBarController::refreshTabBar() {
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& t : tabs_) items.push_back(t->tabBarItemPtr());
    bar_->setItems(std::move(items));
    bar_->setSelectedIndex(tabs_.empty() ? -1 : static_cast<int>(selected_));
}

ViewController* TabBarController::selectedViewController() const {
    return selected_ < tabs_.size() ? tabs_[selected_].get() : nullptr;
}

void TabBarController::setSelectedViewController(const ViewController* vc) {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == vc) setSelectedIndex(i);
}

void TabBarController::setSelectedIndex(std::size_t index) { showTab(index); }

void TabBarController::showTab(std::size_t index) {
    // Choosing the current tab again does nothing, so its view gets no second round of appearance
    // calls.
    if (index >= tabs_.size() || index == selected_) return;
    // Appearance and delegate callbacks may drop the last outside reference to this controller;
    // this one holds it until the method returns.
    auto keep = weak_from_this().lock();
    ViewController* old = selectedViewController();
    auto next = tabs_[index];
    bool onScreen = isViewLoaded() && isVisible();
    // Asking for the view before either transition begins keeps any work this sets off out of the
    // appearance calls.
    next->viewPtr();
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    if (onScreen) next->beginAppearanceTransition(true, false);
    if (old && old->isViewLoaded()) old->view().removeFromSuperview();
    selected_ = index;
    bar_->setSelectedIndex(static_cast<int>(index));
    if (isViewLoaded()) view().insertSubview(next->viewPtr(), 0);
    updateTabBarVisibility();
    viewWillLayoutSubviews();
    if (old && onScreen) old->endAppearanceTransition();
    if (onScreen) next->endAppearanceTransition();
}

void TabBarController::userSelected(std::size_t index) {
    if (index >= tabs_.size()) return;
    auto keep = weak_from_this().lock();
    auto vc = tabs_[index];
    if (auto d = delegate.lock())
        if (!d->shouldSelectViewController(*this, *vc)) return;
    showTab(index);
    // The delegate is locked afresh, as it may have gone during the switch. It is told even when
    // the tapped tab was already selected and showTab did nothing.
    if (auto d = delegate.lock()) d->didSelectViewController(*this, *vc);
}

void TabBarController::updateTabBarVisibility() {
    bool hide = false;
    if (auto* nav = dynamic_cast<NavigationController*>(selectedViewController())) {
        const auto& stack = nav->viewControllers();
        // Starts at 1 because the root was not pushed. One hiding controller anywhere above it is
        // enough, so the bar stays hidden when another is pushed on top.
        for (std::size_t i = 1; i < stack.size(); ++i)
            if (stack[i]->hidesBottomBarWhenPushed()) hide = true;
    }
    // The bar is touched only when the wish changes, so a hidden state set elsewhere survives
    // until then.
    if (hide != hiddenForPush_) {
        hiddenForPush_ = hide;
        bar_->setHidden(hide);
    }
    viewWillLayoutSubviews();
}

Rect TabBarController::contentFrame() const {
    Rect b = isViewLoaded() ? const_cast<TabBarController*>(this)->view().bounds() : Rect(Point{}, Screen::bounds());
    bool under = bar_->isHidden() || bar_->isTranslucent();
    // Content runs beneath a translucent or hidden bar; an opaque one takes its 49 points, so a
    // height of 568 leaves 519.
    return Rect(0, 0, b.width(), under ? b.height() : std::max(0.0, b.height() - TabBar::Height));
}

void TabBarController::viewWillLayoutSubviews() {
    if (!isViewLoaded()) return;
    Rect b = view().bounds();
    bar_->setFrame(Rect(0, b.height() - TabBar::Height, b.width(), TabBar::Height));
    view().bringSubviewToFront(bar_.get());
    if (ViewController* sel = selectedViewController())
        if (sel->isViewLoaded() && sel->view().superview() == &view()) sel->view().setFrame(contentFrame());
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    if (ViewController* sel = selectedViewController()) return {sel};
    return {};
}

}  // namespace platform
