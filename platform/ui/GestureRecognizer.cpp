/*
 * Turns streams of touches into taps, presses, pans and pinches. The base class merges touches by
 * id and owns the state; each subclass updates the base first, then judges positions or times and
 * calls setState(), which handles waiting on another recogniser, the delegate's veto and the
 * actions. Results travel between recognisers through dependents_ and pending_. Timers run on the
 * main run loop, filed under the recogniser's address. A finished gesture ignores further touches
 * until reset() brings it back to Possible.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back({std::move(action), nullptr});
}

// Timers are filed under this address, so they are dropped before the memory can belong to another
// object.
GestureRecognizer::~GestureRecognizer() { RunLoop::main().cancelPerforms(this); }

void GestureRecognizer::addAction(Action action, const void* owner) {
    if (action) actions_.push_back({std::move(action), owner});
}

// The action given to the constructor has a null owner, so removeActions(nullptr) removes it too,
// along with those added without an owner.
void GestureRecognizer::removeActions(const void* owner) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [&](auto& e) { return e.owner == owner; }),
                   actions_.end());
}

void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    if (!e) pending_.reset();
    if (!e && state_ != State::Possible) {
        if (state_ == State::Began || state_ == State::Changed) setState(State::Cancelled);
        reset();
    }
}

// Averages the window positions, so touches at (0, 0) and (10, 20) give (5, 10), and converts the
// result once. A null view leaves it in window coordinates; without touches the result is a
// default Point. Lifted touches still count until the reset.
Point GestureRecognizer::locationInView(const View* v) const {
    if (touches_.empty()) return {};
    Point sum;
    for (auto& t : touches_) {
        sum.x += t.windowLocation.x;
        sum.y += t.windowLocation.y;
    }
    Point w{sum.x / touches_.size(), sum.y / touches_.size()};
    return v ? v->convertPointFrom(w, nullptr) : w;
}

void GestureRecognizer::track(const Touches& touches) {
    for (auto& t : touches) {
        // Each id has one entry, holding its latest state. The order of arrival is kept, which
        // PinchGestureRecognizer::span() relies on to pick its two fingers.
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](auto& o) { return o.id == t.id; });
        if (it == touches_.end())
            touches_.push_back(t);
        else
            *it = t;
    }
}

void GestureRecognizer::untrack(const Touches& touches) {
    // Ended touches keep their last place until the recogniser resets, so actions can read it.
    track(touches);
}

void GestureRecognizer::touchesBegan(const Touches& t) { track(t); }
void GestureRecognizer::touchesMoved(const Touches& t) { track(t); }
void GestureRecognizer::touchesEnded(const Touches& t) { untrack(t); }

void GestureRecognizer::touchesCancelled(const Touches& t) {
    untrack(t);
    // A gesture under way is cancelled and its actions hear of it; one not yet recognised fails,
    // which runs no actions. Ended, Failed and Cancelled are left as they are.
    if (state_ == State::Began || state_ == State::Changed)
        setState(State::Cancelled);
    else if (state_ == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::reset() {
    // A gesture that ends without being recognised has failed for those waiting on it.
    if (state_ == State::Possible && !dependents_.empty()) tellDependents(false);
    dependents_.clear();
    state_ = State::Possible;
    touches_.clear();
    RunLoop::main().cancelPerforms(this);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // Held weakly: once the other recogniser is gone, setState() finds no requirement and goes
    // ahead.
    requiredToFail_ = other;
}

void GestureRecognizer::setState(State s) {
    if (!enabled_) return;
    // Recognition is the step out of Possible into Began (continuous gestures) or Ended (discrete
    // ones). Only this step waits for another recogniser, asks the delegate and tells the window.
    bool recognising = state_ == State::Possible && (s == State::Began || s == State::Ended);
    if (recognising && !pending_) {
        auto other = requiredToFail_.lock();
        if (other && other->isEnabled() && other->state() == State::Possible && other->mayStillRecognize()) {
            // The state stays Possible while the wanted one is parked here. The other recogniser
            // later calls requiredDidFail(), which replays it, or requiredDidRecognize(), which
            // drops it.
            pending_ = s;
            other->dependents_.push_back(weak_from_this());
            return;
        }
    }
    if (recognising) {
        if (auto d = delegate.lock())
            if (!d->gestureRecognizerShouldBegin(*this)) s = State::Failed;
    }
    state_ = s;
    if (s == State::Failed || s == State::Cancelled) pending_.reset();
    // An action may release the last owner of this recogniser; the local reference keeps it alive
    // to the end of the call.
    auto keep = weak_from_this().lock();
    if (s == State::Failed) {
        tellDependents(false);
        return;
    }
    // Those waiting on this gesture fail before its own actions run, so the actions already see
    // them settled.
    if (recognising) tellDependents(true);
    if (recognising && view_)
        if (Window* w = view_->window()) w->recognizerDidRecognize(*this);
    // Runs over a copy, as an action may add or remove actions and so invalidate iterators into
    // actions_.
    for (auto& e : std::vector<Entry>(actions_))
        if (e.action) e.action(*this);
}

void GestureRecognizer::tellDependents(bool recognised) {
    // The list is taken out first, because the calls below can run actions that register new
    // dependents while the loop is going.
    auto waiting = std::move(dependents_);
    dependents_.clear();
    for (auto& weak : waiting)
        if (auto d = weak.lock()) recognised ? d->requiredDidRecognize() : d->requiredDidFail();
}

void GestureRecognizer::requiredDidFail() {
    if (!pending_) return;
    State s = *pending_;
    pending_.reset();
    if (state_ != State::Possible) return;
    auto keep = weak_from_this().lock();
    setState(s);
    // The touches are gone already: nobody else resets it.
    if (!isTracking() && s == State::Ended) reset();
}

// The required gesture won, so the parked one fails. With no touch left, no later touch event
// would bring it back to Possible, so it is reset here.
void GestureRecognizer::requiredDidRecognize() {
    if (!pending_) return;
    pending_.reset();
    auto keep = weak_from_this().lock();
    if (state_ == State::Possible) setState(State::Failed);
    if (!isTracking()) reset();
}

// --- taps

TapGestureRecognizer::~TapGestureRecognizer() = default;

bool TapGestureRecognizer::mayStillRecognize() const {
    // Between two taps no finger is down, yet the gesture is alive while the timeout is pending.
    // This is what makes a single tap wait for a double tap's second touch.
    return isTracking() || (taps_ > 0 && RunLoop::main().hasPendingPerform(this, "tap-timeout"));
}

void TapGestureRecognizer::touchesBegan(const Touches& t) {
    // A recognised tap waiting for another recogniser to fail takes no new touches.
    if (isWaitingForFailure()) return;
    GestureRecognizer::touchesBegan(t);
    if (state() != State::Possible) return;
    // The next tap came in time, so the timeout set by the previous lift must not fail the
    // gesture.
    RunLoop::main().cancelPerforms(this, "tap-timeout");
    // Later taps keep the first tap's place, so each of them has to land within 10 points of it.
    if (taps_ == 0) start_ = t.front().windowLocation;
    if (static_cast<int>(trackedTouches().size()) > numberOfTouchesRequired) setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const Touches& t) {
    if (isWaitingForFailure()) return;
    GestureRecognizer::touchesMoved(t);
    if (state() != State::Possible) return;
    for (auto& touch : t)
        if (distance(touch.windowLocation, start_) > 10) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touches& t) {
    if (isWaitingForFailure()) return;
    GestureRecognizer::touchesEnded(t);
    if (state() != State::Possible) return;
    for (auto& touch : t)
        if (distance(touch.windowLocation, start_) > 10) {
            setState(State::Failed);
            return;
        }
    // Lifted touches stay in the list until the reset, so this counts the fingers that took part,
    // not those still down.
    if (static_cast<int>(trackedTouches().size()) < numberOfTouchesRequired) {
        setState(State::Failed);
        return;
    }
    // With two taps required, the first lift makes the count 1 and starts the timer below; the
    // second makes it 2 and recognises the gesture.
    if (++taps_ >= numberOfTapsRequired) {
        setState(State::Ended);
        return;
    }
    // Waits for the next tap; too long a pause fails the gesture.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // The block holds a weak pointer, so a waiting timer does not keep the recogniser alive.
    RunLoop::main().performAfter(this, "tap-timeout", RunLoop::seconds(0.35), [weak] {
        if (auto self = weak.lock()) {
            auto* tap = static_cast<TapGestureRecognizer*>(self.get());
            if (tap->state() == State::Possible) {
                // Failing comes first: it tells the dependents, and once the state has left
                // Possible, reset() takes its full path and clears the tap count.
                tap->setState(State::Failed);
                tap->reset();
            }
        }
    });
}

void TapGestureRecognizer::reset() {
    // Between the taps of a multi-tap gesture the count is kept.
    bool waiting = state() == State::Possible && taps_ > 0 && taps_ < numberOfTapsRequired &&
                   RunLoop::main().hasPendingPerform(this, "tap-timeout");
    // The base reset would cancel the timeout and report a failure to the dependents, ending a
    // double tap after its first tap. Only the touches are dropped here.
    if (waiting) {
        forgetTouches();
        return;
    }
    GestureRecognizer::reset();
    taps_ = 0;
}

// --- long press

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

void LongPressGestureRecognizer::touchesBegan(const Touches& t) {
    GestureRecognizer::touchesBegan(t);
    if (state() != State::Possible) return;
    start_ = t.front().windowLocation;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    RunLoop::main().performAfter(this, "press", RunLoop::seconds(minimumPressDuration), [weak] {
        if (auto self = weak.lock()) {
            auto* lp = static_cast<LongPressGestureRecognizer*>(self.get());
            // The timer only begins a press that is still undecided with a touch tracked; moving
            // too far or lifting has by then changed the state.
            if (lp->state() == State::Possible && lp->isTracking()) lp->setState(State::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touches& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == State::Possible) {
        // Movement matters only before the press begins. Afterwards the finger may go anywhere,
        // and each move is reported as Changed.
        if (distance(t.front().windowLocation, start_) > allowableMovement) {
            RunLoop::main().cancelPerforms(this, "press");
            setState(State::Failed);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& t) {
    GestureRecognizer::touchesEnded(t);
    // A lift before the timer fires turns Possible into Failed, so recognisers waiting on the
    // press can go ahead at once.
    RunLoop::main().cancelPerforms(this, "press");
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touches& t) {
    RunLoop::main().cancelPerforms(this, "press");
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() { GestureRecognizer::reset(); }

// --- pan

Point PanGestureRecognizer::translationInView(const View* v) const {
    Point d{currentWindow_.x - startWindow_.x, currentWindow_.y - startWindow_.y};
    if (!v) return d;
    // Directions in the view's space: transform the vector, not the point.
    AffineTransform t = v->transformToWindow().inverted();
    // Only the linear part of the matrix applies, since a difference has no position. In a view
    // shown at twice its size the inverse has a = d = 0.5, so a drag of 20 window points reads as
    // 10.
    return {t.a * d.x + t.c * d.y, t.b * d.x + t.d * d.y};
}

void PanGestureRecognizer::setTranslation(Point tr, const View* v) {
    Point d = tr;
    if (v) {
        AffineTransform t = v->transformToWindow();
        d = {t.a * tr.x + t.c * tr.y, t.b * tr.x + t.d * tr.y};
    }
    // The start is moved, not the current point. At x = 50, a translation set to 10 puts the start
    // at 40, and a later move to 55 reads 15. Setting zero after each step gives increments.
    startWindow_ = {currentWindow_.x - d.x, currentWindow_.y - d.y};
}

Point PanGestureRecognizer::velocityInView(const View* v) const {
    // Uses the last two samples only: 5 points in 0.01 s is 500 points per second. Equal times, as
    // after the first touch, give zero instead of a division by zero.
    double dt = currentTime_ - lastTime_;
    if (dt <= 0) return {};
    Point d{(currentWindow_.x - lastWindow_.x) / dt, (currentWindow_.y - lastWindow_.y) / dt};
    if (!v) return d;
    AffineTransform t = v->transformToWindow().inverted();
    return {t.a * d.x + t.c * d.y, t.b * d.x + t.d * d.y};
}

// With several fingers the pan follows their centroid.
Point PanGestureRecognizer::centroid() const {
    Point sum;
    int n = 0;
    for (auto& touch : trackedTouches()) {
        // Lifted fingers are still tracked but must not pull the centroid. With none left down,
        // the last position is returned, so the pan does not jump to the origin.
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled) continue;
        sum.x += touch.windowLocation.x;
        sum.y += touch.windowLocation.y;
        ++n;
    }
    return n ? Point{sum.x / n, sum.y / n} : currentWindow_;
}

void PanGestureRecognizer::touchesBegan(const Touches& t) {
    GestureRecognizer::touchesBegan(t);
    if (state() != State::Possible) return;
    if (trackedTouches().size() <= 1) {
        startWindow_ = currentWindow_ = lastWindow_ = t.front().windowLocation;
    } else {
        // Another finger moves the centroid, not the gesture.
        const Point now = centroid();
        // Start and current shift by the same amount, keeping the distance travelled. With the
        // start at 0, the current point at 5 and a new centroid of 55, the start becomes 50 and
        // the translation remains 5.
        startWindow_ = {startWindow_.x + now.x - currentWindow_.x, startWindow_.y + now.y - currentWindow_.y};
        currentWindow_ = lastWindow_ = now;
    }
    currentTime_ = lastTime_ = t.front().timestamp;
    if (trackedTouches().size() > maximumNumberOfTouches) setState(State::Failed);
}

void PanGestureRecognizer::touchesMoved(const Touches& t) {
    GestureRecognizer::touchesMoved(t);
    // The old sample is saved before the new one overwrites it; velocityInView() needs both.
    lastWindow_ = currentWindow_;
    lastTime_ = currentTime_;
    currentWindow_ = centroid();
    currentTime_ = t.front().timestamp;
    if (state() == State::Possible) {
        if (trackedTouches().size() < minimumNumberOfTouches) return;
        // Exactly 10 points is enough: a move of (6, 8) begins the pan. The first reported
        // translation includes this distance.
        if (distance(currentWindow_, startWindow_) >= 10) {
            if (!mayBegin()) {
                setState(State::Failed);
                return;
            }
            setState(State::Began);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touches& t) {
    GestureRecognizer::touchesEnded(t);
    // A lift at a new place counts as a last move. A lift at the same place leaves the samples
    // alone, so actions run on Ended still read the speed of the last real move.
    if (trackedTouches().size() == 1 &&
        (t.front().windowLocation.x != currentWindow_.x || t.front().windowLocation.y != currentWindow_.y)) {
        lastWindow_ = currentWindow_;
        lastTime_ = currentTime_;
        currentWindow_ = t.front().windowLocation;
        currentTime_ = t.front().timestamp;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

void PanGestureRecognizer::touchesCancelled(const Touches& t) { GestureRecognizer::touchesCancelled(t); }

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    startWindow_ = currentWindow_ = lastWindow_ = {};
}

// --- pinch

std::optional<double> PinchGestureRecognizer::span() const {
    const Touch* first = nullptr;
    for (auto& t : trackedTouches()) {
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled) continue;
        if (!first) {
            // The pointer refers into the tracked list, which does not change during this loop.
            first = &t;
            continue;
        }
        return distance(first->windowLocation, t.windowLocation);
    }
    return std::nullopt;
}

void PinchGestureRecognizer::setScale(double s) {
    auto d = span();
    // Works backwards from the wanted scale: at a distance of 200, a scale of 2 makes the start
    // 100, so spreading to 300 then reads 3. Without two fingers down only the reported value
    // changes.
    if (d && s > 0) startSpan_ = *d / s;
    scale_ = s;
}

void PinchGestureRecognizer::touchesBegan(const Touches& t) {
    GestureRecognizer::touchesBegan(t);
    if (state() != State::Possible) return;
    // The distance counts from the moment the second finger is down.
    if (auto d = span()) {
        startSpan_ = *d;
        scale_ = 1;
    }
}

void PinchGestureRecognizer::touchesMoved(const Touches& t) {
    GestureRecognizer::touchesMoved(t);
    auto d = span();
    // A zero start, left by reset() or by two fingers on one spot, would divide by zero below.
    if (!d || startSpan_ <= 0) return;
    if (state() == State::Possible) {
        // From a distance of 100, 103 is still ignored, while 104 begins the pinch with a scale of
        // 1.04.
        if (std::abs(*d - startSpan_) <= 3) return;
        scale_ = *d / startSpan_;
        setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        scale_ = *d / startSpan_;
        setState(State::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const Touches& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible && !span())
        setState(State::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const Touches& t) { GestureRecognizer::touchesCancelled(t); }

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Zero makes touchesMoved() ignore movement until a new pair of fingers sets the start.
    startSpan_ = 0;
    scale_ = 1;
}

}  // namespace platform
