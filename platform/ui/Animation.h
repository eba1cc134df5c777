#pragma once
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/Transform.h"

namespace platform {

// The value of an animated layer property.
using AnimationValue = std::variant<std::monostate, double, Point, Size, Rect, Transform3D, Color>;

// Linear interpolation of two values of the same kind; `to` when the kinds differ.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t);
// a + b (for "by" values and cumulative repeats); `a` when the kinds differ.
AnimationValue addValues(const AnimationValue& a, const AnimationValue& b);

// The layers' clock in seconds: the main run loop's clock (virtual in tests).
double mediaTime();

// Pacing of an animation: a cubic Bezier from (0, 0) to (1, 1).
class TimingFunction {
public:
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }
    static TimingFunction controlPoints(double x1, double y1, double x2, double y2) { return {x1, y1, x2, y2}; }

    // Progress (0-1) at a share (0-1) of the duration.
    double evaluate(double t) const;
    bool operator==(const TimingFunction&) const = default;

    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

// An animation attached to a layer. Its times are in the layer's own time space; a begin
// time of 0 when it is added means "now". Adding copies it: later changes to the object given
// do not reach the running animation.
class Animation {
public:
    virtual ~Animation() = default;
    virtual std::shared_ptr<Animation> clone() const = 0;

    double beginTime = 0;
    double duration = 0;  // 0 means the default 0.25 s
    double speed = 1;
    double timeOffset = 0;
    double repeatCount = 0;  // 0 or 1: once; INFINITY: without end
    double repeatDuration = 0;
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    TimingFunction timingFunction = TimingFunction::linear();
    // Told when the animation starts and when it stops: finished is false when it was
    // removed (or replaced) before its end. Both run on the main loop.
    std::function<void()> onStart;
    std::function<void(bool finished)> onStop;

    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    // The length of the whole active period in the animation's own time (INFINITY: endless).
    double activeLength() const;
};

// Animates one property of the layer, named by key path ("position", "opacity",
// "transform.rotation.z", ...).
class PropertyAnimation : public Animation {
public:
    std::string keyPath;
    bool additive = false;
    bool cumulative = false;
};

class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> make(const std::string& keyPath) {
        auto a = std::make_shared<BasicAnimation>();
        a->keyPath = keyPath;
        return a;
    }
    std::shared_ptr<Animation> clone() const override { return std::make_shared<BasicAnimation>(*this); }
    AnimationValue fromValue, toValue, byValue;  // monostate: not given
};

// Children run in the group's time; a child outlasting the group is cut at its end.
class AnimationGroup : public Animation {
public:
    std::shared_ptr<Animation> clone() const override;
    std::vector<std::shared_ptr<Animation>> animations;
};

// Animates the next change of the layer's content: what the layer showed when the transition
// was added gives way to what it shows now. Types "fade", "push", "moveIn" and "reveal" move
// as named (subtype "fromLeft", "fromRight", "fromTop" or "fromBottom"); other types
// ("cube", "oglFlip", "pageCurl", "rippleEffect", ...) cross-fade.
class Transition : public Animation {
public:
    std::shared_ptr<Animation> clone() const override { return std::make_shared<Transition>(*this); }
    std::string type = "fade";
    std::string subtype;
};

}  // namespace platform
