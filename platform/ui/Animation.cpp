/*
 * Does the arithmetic of animations: blending and adding values of one kind, bending time along a
 * Bezier curve, and working out how long an animation stays active. Values are variants, and both
 * value functions first check that the kinds match, then choose the sum by the type held. Apart
 * from the clock, which reads the main run loop, the results depend only on the arguments and the
 * object's own fields.
 */
#include "platform/ui/Animation.h"

#include <cmath>

#include "platform/RunLoop.h"

namespace platform {

double mediaTime() {
    return std::chrono::duration<double>(RunLoop::main().now().time_since_epoch()).count();
}

namespace {

// Joins several lambdas into one callable, so that std::visit picks the one for the type held. A
// kind added to AnimationValue that no lambda accepts fails to compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
    // Past this check std::get on the other value can't throw. With kinds that differ the result
    // is the end value for any t, even 0.
    if (from.index() != to.index()) return to;
    return std::visit(
        Overload{
            [&](const std::monostate&) -> AnimationValue { return std::monostate{}; },
            [&](const double& a) -> AnimationValue { return lerp(a, std::get<double>(to), t); },
            [&](const Point& a) -> AnimationValue {
                const auto& b = std::get<Point>(to);
                return Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
            },
            [&](const Size& a) -> AnimationValue {
                const auto& b = std::get<Size>(to);
                return Size{lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
            },
            [&](const Rect& a) -> AnimationValue {
                const auto& b = std::get<Rect>(to);
                return Rect(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
                            lerp(a.height(), b.height(), t));
            },
            [&](const Transform3D& a) -> AnimationValue {
                return Transform3D::interpolate(a, std::get<Transform3D>(to), t);
            },
            [&](const Color& a) -> AnimationValue {
                const auto& b = std::get<Color>(to);
                Color c = Color::rgb(lerp(a.red, b.red, t), lerp(a.green, b.green, t), lerp(a.blue, b.blue, t),
                                     lerp(a.alpha, b.alpha, t));
                // The mix counts as grey only when both ends are; a grey blended with a colour is
                // a colour.
                c.grey = a.grey && b.grey;
                return c;
            },
        },
        from);
}

AnimationValue addValues(const AnimationValue& a, const AnimationValue& b) {
    if (a.index() != b.index()) return a;
    return std::visit(
        Overload{
            [&](const std::monostate&) -> AnimationValue { return std::monostate{}; },
            [&](const double& x) -> AnimationValue { return x + std::get<double>(b); },
            [&](const Point& x) -> AnimationValue {
                const auto& y = std::get<Point>(b);
                return Point{x.x + y.x, x.y + y.y};
            },
            [&](const Size& x) -> AnimationValue {
                const auto& y = std::get<Size>(b);
                return Size{x.width + y.width, x.height + y.height};
            },
            [&](const Rect& x) -> AnimationValue {
                const auto& y = std::get<Rect>(b);
                return Rect(x.x() + y.x(), x.y() + y.y(), x.width() + y.width(), x.height() + y.height());
            },
            [&](const Transform3D& x) -> AnimationValue { return x.concat(std::get<Transform3D>(b)); },
            [&](const Color& x) -> AnimationValue {
                const auto& y = std::get<Color>(b);
                // The sums aren't limited here: 0.8 + 0.5 is handed on as 1.3.
                return Color::rgb(x.red + y.red, x.green + y.green, x.blue + y.blue, x.alpha + y.alpha);
            },
        },
        a);
}

// The curve gives both time (bx) and progress (by) for a parameter s, so s must first be found
// where bx(s) equals t. For easeInEaseOut at 0.5, the first guess s = 0.5 gives bx = 0.1575 +
// 0.2175 + 0.125 = 0.5, and by(0.5) = 0.5 is returned.
double TimingFunction::evaluate(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    if (x1 == y1 && x2 == y2) return t;  // linear
    auto bx = [&](double s) { return 3 * x1 * s * (1 - s) * (1 - s) + 3 * x2 * s * s * (1 - s) + s * s * s; };
    auto by = [&](double s) { return 3 * y1 * s * (1 - s) * (1 - s) + 3 * y2 * s * s * (1 - s) + s * s * s; };
    auto dbx = [&](double s) {
        return 3 * x1 * (1 - s) * (1 - s) + 6 * (x2 - x1) * s * (1 - s) + 3 * (1 - x2) * s * s;
    };
    // Newton steps, then bisection when the slope is too flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        double err = bx(s) - t;
        if (std::abs(err) < 1e-9) return by(s);
        double d = dbx(s);
        // Dividing by a slope near zero would throw s far off the curve.
        if (std::abs(d) < 1e-6) break;
        s -= err / d;
    }
    // Also reached when eight Newton steps weren't enough. It starts afresh from t and relies on
    // bx rising from 0 to 1, which holds while x1 and x2 lie within 0 to 1.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        double x = bx(s);
        if (std::abs(x - t) < 1e-9) break;
        if (x < t)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return by(s);
}

// A repeat duration wins over any repeat count, even an endless one. Otherwise a duration of 0
// with autoreverse and a count of 3 gives 0.25 * 2 * 3 = 1.5 seconds; a count of 0 plays once.
double Animation::activeLength() const {
    double period = effectiveDuration() * (autoreverses ? 2 : 1);
    if (repeatDuration > 0) return repeatDuration;
    if (std::isinf(repeatCount)) return INFINITY;
    return period * (repeatCount > 0 ? repeatCount : 1);
}

std::shared_ptr<Animation> AnimationGroup::clone() const {
    auto g = std::make_shared<AnimationGroup>(*this);
    // The copy above shares its children with the original, so each is cloned in turn, nested
    // groups included. Null entries stay null.
    for (auto& a : g->animations)
        if (a) a = a->clone();
    return g;
}

}  // namespace platform
