/*
 * Plays ready-made effects on a view, in two ways. The named transitions differ in type,
 * direction, duration and timing curve, and all go through one helper that hands a transition to
 * the view's layer. The other effects animate the layer or the view's own transform, alpha and
 * geometry, and some leave the view changed when they end. Nothing is stored here between calls.
 */
#include "foundation/ui/UIViewAnimation.h"

#include <cmath>

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

using platform::TimingFunction;

namespace UIViewAnimation {

namespace {

// Type and subtype go to the layer unchecked, so callers must pass names it knows. An empty
// subtype stands for a transition without a direction, as fade and the camera effect use it.
void transition(platform::View& view, const std::string& type, const std::string& subtype, double duration,
                TimingFunction timing) {
    auto t = std::make_shared<platform::Transition>();
    t->type = type;
    t->subtype = subtype;
    t->duration = duration;
    t->timingFunction = timing;
    t->fillMode = platform::FillMode::Forwards;
    view.layer().addAnimation(t);
}

}  // namespace

void animationReveal(platform::View& v, const std::string& d) { transition(v, "reveal", d, 0.55, TimingFunction::easeIn()); }
void animationFade(platform::View& v) { transition(v, "fade", "", 0.55, TimingFunction::easeInEaseOut()); }
void animationFlip(platform::View& v, const std::string& d) { transition(v, "oglFlip", d, 0.85, TimingFunction::easeOut()); }
void animationPush(platform::View& v, const std::string& d) { transition(v, "push", d, 0.55, TimingFunction::easeOut()); }
void animationCurl(platform::View& v, const std::string& d) { transition(v, "pageCurl", d, 0.55, TimingFunction::easeOut()); }
void animationUnCurl(platform::View& v, const std::string& d) {
    transition(v, "pageUnCurl", d, 0.55, TimingFunction::easeOut());
}
void animationMove(platform::View& v, const std::string& d) { transition(v, "moveIn", d, 0.55, TimingFunction::easeOut()); }
void animationCube(platform::View& v, const std::string& d) { transition(v, "cube", d, 0.55, TimingFunction::easeOut()); }
void animationRippleEffect(platform::View& v) { transition(v, "rippleEffect", kFromRight, 0.55, TimingFunction::easeOut()); }
void animationCameraEffect(platform::View& v, const std::string& type) { transition(v, type, "", 0.55, TimingFunction::easeOut()); }
void animationSuckEffect(platform::View& v) { transition(v, "suckEffect", kFromRight, 0.55, TimingFunction::easeOut()); }

void animationRotateAndScaleDownUp(platform::View& view) {
    auto rotation = platform::BasicAnimation::make("transform.rotation.z");
    // 4 * pi is two full turns, made while the view shrinks to nothing.
    rotation->toValue = static_cast<double>(static_cast<float>(4 * M_PI));
    rotation->duration = 0.75;
    rotation->timingFunction = TimingFunction::easeInEaseOut();
    auto scale = platform::BasicAnimation::make("transform.scale");
    scale->toValue = 0.0;
    scale->duration = 0.75;
    scale->timingFunction = TimingFunction::easeInEaseOut();
    auto group = std::make_shared<platform::AnimationGroup>();
    group->animations = {rotation, scale};
    group->duration = 0.75;
    // Playing backwards after the forward run doubles the time: 0.75 seconds down and 0.75 back
    // up, 1.5 in all. The view ends at its own size and angle because only the animation, not the
    // view's transform, is changed.
    group->autoreverses = true;
    group->repeatCount = 1.0;
    view.layer().addAnimation(group, "animationGroup");
}

void animationRotateAndScaleEffects(platform::View& view) {
    platform::View* v = &view;
    // The completion runs after the shrinking, when the view may be gone, so it holds a weak
    // pointer and gives up if the lock fails. Without the second animation the view would stay at
    // a thousandth of its size.
    std::weak_ptr<platform::View> weak = view.weak_from_this();
    platform::View::animate(
        0.75,
        [v] {
            // A tiny scale instead of 0 keeps the transform invertible. The half turn about a
            // slanted axis lasts 0.45 seconds and so is over before the 0.75 second shrink.
            v->setTransform(platform::AffineTransform::scale(0.001, 0.001));
            auto turn = platform::BasicAnimation::make("transform");
            turn->toValue = platform::Transform3D::rotation(M_PI, 0.7, 0.4, 0.8);
            turn->duration = 0.45;
            turn->repeatCount = 1.0;
            v->layer().addAnimation(turn);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            platform::View* s = self.get();
            platform::View::animate(0.75, [s] { s->setTransform(platform::AffineTransform::scale(1, 1)); });
        });
}

// Puts the view almost at once into the small, slightly faded state that animationBounceOut grows
// from. It does not start that second step itself, so the caller must, or the view stays at a
// tenth of its size.
void animationBounceIn(platform::View& view) {
    platform::View* v = &view;
    platform::View::animate(0.0001, [v] {
        v->setAlpha(0.8);
        v->setTransform(platform::AffineTransform::scale(0.1, 0.1));
    });
}

void animationBounceOut(platform::View& view) {
    platform::View* v = &view;
    platform::View::animate(0.73, [v] {
        v->setAlpha(1.0);
        v->setTransform(platform::AffineTransform::scale(1, 1));
    });
}

void animationBounce(platform::View& view) {
    // Bounds and centre must be read before the frame is collapsed; read afterwards, they would
    // give a zero size and the view would not grow back.
    platform::Rect bounds = view.bounds();
    platform::Point center = view.center();
    // A point at the view's own centre, growing to the view's size.
    view.setFrame(platform::Rect(center.x, center.y, 0, 0));
    platform::View* v = &view;
    platform::View::animate(0.75, [v, bounds, center] {
        v->setAlpha(1.0);
        v->setBounds(bounds);
        v->setCenter(center);
    });
}

}  // namespace UIViewAnimation
