#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class GestureRecognizer;
class View;

// Consulted by a recogniser before it takes a touch or begins.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

// Turns the touches of its view into a gesture and runs its actions when the gesture is
// recognised (discrete) or at each of its steps (continuous). Touches reach recognisers
// before the view; a recognised gesture cancels the view's touches (cancelsTouchesInView).
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();

    void addAction(Action action, const void* owner = nullptr);
    void removeActions(const void* owner);
    State state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    View* view() const { return view_; }
    std::weak_ptr<GestureRecognizerDelegate> delegate;
    bool cancelsTouchesInView = true;

    // Where the gesture is: the centroid of its touches, in a view's points.
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }

    // Event delivery (by the window).
    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);
    // Back to Possible once the touches that drove it are gone.
    virtual void reset();
    bool isTracking() const { return !touches_.empty(); }

    void attachTo(View* view) { view_ = view; }

    // This recogniser recognises only once `other` has failed: until then a recognised gesture
    // waits (a single tap waiting for the double tap's second tap); when `other` recognises,
    // this one fails. None clears the requirement.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);
    // Recognised, but waiting for the recogniser it requires to fail.
    bool isWaitingForFailure() const { return pending_.has_value(); }
    // Whether the gesture under way may still be recognised (a touch tracked, a next tap awaited).
    virtual bool mayStillRecognize() const { return isTracking(); }

protected:
    // Moves the gesture on; recognising asks the delegate first and runs the actions.
    void setState(State s);
    void track(const Touches& touches);
    void untrack(const Touches& touches);
    const std::vector<Touch>& trackedTouches() const { return touches_; }
    void forgetTouches() { touches_.clear(); }

private:
    struct Entry {
        Action action;
        const void* owner;
    };
    std::vector<Entry> actions_;
    // The recogniser this one waits for, and those waiting for this one.
    void requiredDidFail();
    void requiredDidRecognize();
    void tellDependents(bool recognised);

    State state_ = State::Possible;
    bool enabled_ = true;
    View* view_ = nullptr;
    std::vector<Touch> touches_;
    std::weak_ptr<GestureRecognizer> requiredToFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    std::optional<State> pending_;
};

// Taps: a number of taps, each a touch that goes down and up without moving far.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~TapGestureRecognizer() override;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void reset() override;
    bool mayStillRecognize() const override;

private:
    int taps_ = 0;
    Point start_;
};

// A press held for minimumPressDuration (on the run loop's clock) without moving far.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;
    void reset() override;

private:
    Point start_;
};

// A drag: begins once the finger has moved 10 points, then reports each move. With several
// fingers it follows their centroid.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::size_t minimumNumberOfTouches = 1;
    std::size_t maximumNumberOfTouches = 100;

    // The move since the gesture's start (or the last setTranslation) in a view's points.
    Point translationInView(const View* view) const;
    void setTranslation(Point t, const View* view);
    // Points per second over the last move.
    Point velocityInView(const View* view) const;

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;
    void reset() override;

protected:
    // Whether a gesture that has moved this far may begin (edge pans restrict it).
    virtual bool mayBegin() const { return true; }
    Point centroid() const;
    Point startWindow_, currentWindow_, lastWindow_;
    double lastTime_ = 0, currentTime_ = 0;
};

// A pan that begins only when the touch went down at the left edge of the window.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    double edgeWidth = 20;

protected:
    bool mayBegin() const override { return startWindow_.x <= edgeWidth; }
};

// Two fingers moving apart or together: begins once their distance has changed by more than
// 3 points, then reports each move; scale is the distance now over the distance at the start.
// Ends when a finger lifts.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double scale() const { return scale_; }
    // Rebases the gesture so that the current distance reads as this scale.
    void setScale(double s);

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;
    void reset() override;

private:
    // The distance between the first two fingers still down; none with fewer.
    std::optional<double> span() const;
    double startSpan_ = 0;
    double scale_ = 1;
};

}  // namespace platform
