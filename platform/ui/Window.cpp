/*
 * Keeps the list of live windows, merges layout requests, reports appearance changes to the root
 * view controller and routes touches. sendTouch picks the view and the recognisers when a finger
 * lands and stores them in tracked_ under the finger's id; deliver then passes the phase to the
 * recognisers first and to the view after them. recognizerDidRecognize searches the same tracked_
 * entries, so an entry must be stored before its first delivery.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {

// Built on first use, so a window created during static initialisation still finds the list ready.
std::vector<Window*>& registry() {
    static std::vector<Window*> windows;
    return windows;
}

// Identity of the layout pass in the main loop's delayed calls.
const int kLayoutPassOwner = 0;

}  // namespace

// What one finger holds from landing to lifting. The view and the recognisers are chosen at Began
// and kept, so a finger that slides off the view still reports to it. Once viewCancelled is set,
// the view gets no more of this touch.
struct Window::Tracked {
    Touch touch;
    std::shared_ptr<View> hold;  // keeps a shared view alive while the finger is on it
    View* view = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewCancelled = false;
};

Window::Window() : Window(Rect(Point{}, Screen::bounds())) {}

// visible_ is already false here, so setHidden(true) hides the view without telling the controller
// or the application.
Window::Window(const Rect& frame) : View(frame) {
    registry().push_back(this);
    setHidden(true);
    visible_ = false;
}

Window::~Window() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

std::vector<Window*> Window::allWindows() { return registry(); }

void Window::scheduleLayoutPass() {
    RunLoop& loop = RunLoop::main();
    // A pass already waiting covers this request too, so many changes in one turn cost one pass.
    if (loop.hasPendingPerform(&kLayoutPassOwner, "layout")) return;
    loop.performAfter(&kLayoutPassOwner, "layout", RunLoop::Duration::zero(), [] { layoutAll(); });
}

void Window::layoutAll() {
    for (Window* w : Application::shared().windows()) w->layoutIfNeeded();
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    // The old controller is held until the swap ends; its appearance callbacks bracket the removal
    // of its view.
    auto old = root_;
    if (old) {
        if (visible_) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view().removeFromSuperview();
        if (visible_) old->endAppearanceTransition();
    }
    root_ = std::move(vc);
    if (!root_) return;
    View& v = root_->view();
    v.setFrame(bounds());
    v.setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (visible_) root_->beginAppearanceTransition(true, false);
    insertSubview(root_->viewPtr(), 0);
    if (visible_) root_->endAppearanceTransition();
}

// Goes to View::setHidden directly and remembers the earlier visible_, so that showing an already
// visible window again sends the root controller no second appearance.
void Window::makeKeyAndVisible() {
    View::setHidden(false);
    bool wasVisible = visible_;
    visible_ = true;
    Application::shared().windowBecameVisible(this);
    makeKeyWindow();
    if (!wasVisible && root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

// The tests of visible_ keep repeated calls silent: hiding a hidden window or showing a visible
// one notifies nobody.
void Window::setHidden(bool hidden) {
    View::setHidden(hidden);
    if (hidden && visible_) {
        visible_ = false;
        if (root_) {
            root_->beginAppearanceTransition(false, false);
            root_->endAppearanceTransition();
        }
        Application::shared().windowHidden(this);
    } else if (!hidden && !visible_) {
        visible_ = true;
        Application::shared().windowBecameVisible(this);
    }
}

void Window::setFirstResponder(Responder* r) { firstResponder_ = r; }

void Window::sendTouch(TouchPhase phase, Point location, int touchId) {
    if (Application::shared().isIgnoringInteractionEvents()) return;
    // Holds a shared window alive until the handlers below have run, as one of them may drop the
    // last other reference.
    auto keep = weak_from_this().lock();
    Touch t;
    t.id = touchId;
    t.phase = phase;
    t.windowLocation = location;
    t.previousWindowLocation = location;
    t.timestamp = mediaTime();
    t.window = this;
    if (phase == TouchPhase::Began) {
        if (tracked_.count(touchId)) return;
        // Pending layout is applied first so that the hit test sees current frames.
        layoutIfNeeded();
        View* hit = hitTest(location);
        if (!hit) return;
        auto tr = std::make_unique<Tracked>();
        tr->hold = hit->weak_from_this().lock();
        tr->view = hit;
        t.view = hit;
        // A control keeps its taps from the tap recognisers of the views around it.
        const View* control = nullptr;
        for (const View* v = hit; v; v = v->superview())
            if (auto c = dynamic_cast<const Control*>(v); c && c->isEnabled()) {
                control = v;
                break;
            }
        for (View* v = hit; v; v = v->superview()) {
            for (auto& g : v->gestureRecognizers()) {
                if (!g->isEnabled()) continue;
                if (control && v != control && !v->isDescendantOf(control) && dynamic_cast<TapGestureRecognizer*>(g.get()))
                    continue;
                if (auto d = g->delegate.lock())
                    if (!d->gestureRecognizerShouldReceiveTouch(*g, t)) continue;
                tr->recognizers.push_back(g);
            }
        }
        tr->touch = t;
        Tracked& ref = *tr;
        tracked_[touchId] = std::move(tr);
        deliver(ref, t);
    } else {
        auto it = tracked_.find(touchId);
        if (it == tracked_.end()) return;
        Tracked& tr = *it->second;
        t.previousWindowLocation = tr.touch.windowLocation;
        t.view = tr.view;
        tr.touch = t;
        deliver(tr, t);
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        auto it = tracked_.find(touchId);
        std::vector<std::shared_ptr<GestureRecognizer>> involved;
        if (it != tracked_.end()) {
            // Copied out because erase destroys the entry. The reset waits until no finger is
            // tracked, so lifting one of two fingers leaves a gesture's state alone.
            involved = it->second->recognizers;
            tracked_.erase(it);
        }
        if (tracked_.empty())
            for (auto& g : involved) g->reset();
    }
}

void Window::deliver(Tracked& tr, const Touch& touch) {
    Touches ts{touch};
    // Recognisers go first: one that reports to recognizerDidRecognize during this loop sets
    // viewCancelled, and the view then misses this phase as well.
    auto recognizers = tr.recognizers;
    for (auto& g : recognizers) {
        auto st = g->state();
        if (st == GestureRecognizer::State::Failed || st == GestureRecognizer::State::Cancelled) continue;
        if (st == GestureRecognizer::State::Ended && touch.phase != TouchPhase::Began) continue;
        switch (touch.phase) {
            case TouchPhase::Began: g->touchesBegan(ts); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: g->touchesMoved(ts); break;
            case TouchPhase::Ended: g->touchesEnded(ts); break;
            case TouchPhase::Cancelled: g->touchesCancelled(ts); break;
        }
    }
    if (tr.viewCancelled || !tr.view) return;
    View* view = tr.view;
    switch (touch.phase) {
        case TouchPhase::Began: view->touchesBegan(ts); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: view->touchesMoved(ts); break;
        case TouchPhase::Ended: view->touchesEnded(ts); break;
        case TouchPhase::Cancelled: view->touchesCancelled(ts); break;
    }
}

void Window::recognizerDidRecognize(GestureRecognizer& g) {
    for (auto& [id, tr] : tracked_) {
        auto it = std::find_if(tr->recognizers.begin(), tr->recognizers.end(), [&](auto& r) { return r.get() == &g; });
        if (it == tr->recognizers.end()) continue;
        // Other recognisers of these touches fail unless they may run alongside.
        for (auto& other : std::vector<std::shared_ptr<GestureRecognizer>>(tr->recognizers)) {
            if (other.get() == &g || other->state() != GestureRecognizer::State::Possible) continue;
            bool together = false;
            if (auto d = g.delegate.lock()) together = d->gestureRecognizerShouldRecognizeSimultaneously(g, *other);
            // Either side's delegate may allow the pair; g's is asked first, the other's when that
            // gave no consent.
            if (!together)
                if (auto d = other->delegate.lock()) together = d->gestureRecognizerShouldRecognizeSimultaneously(*other, g);
            if (!together) other->touchesCancelled({tr->touch});
        }
        if (g.cancelsTouchesInView && !tr->viewCancelled && tr->view) {
            // Set before the call, so that the view gets one cancel even if its handler leads back
            // here. The copied touch keeps the latest location, which sendTouch stored before
            // delivering.
            tr->viewCancelled = true;
            Touch c = tr->touch;
            c.phase = TouchPhase::Cancelled;
            tr->view->touchesCancelled({c});
        }
    }
}

}  // namespace platform
