/*
 * Adds picture layers with a reflection to a view, and runs, stops, pauses and resumes animations
 * on a view's layer. Pausing stores the layer's current time in its time offset, and resuming
 * reads it from there, so the two work as a pair with the layer as their only shared state.
 */
#include "foundation/ui/UIViewLayer.h"

#include <cmath>

#include "platform/Device.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace UIViewLayer {

platform::View& reflectImage(const platform::PicturePtr& image, const platform::Rect& frame, double opacity,
                             platform::View& view) {
    auto picture = std::make_shared<platform::Layer>();
    picture->setContents(image);
    picture->setFrame(frame);
    view.layer().addSublayer(picture);

    auto reflection = std::make_shared<platform::Layer>();
    reflection->setContents(image);
    reflection->setFrame(platform::Rect(frame.x(), frame.y() + frame.height(), frame.width(), frame.height()));
    reflection->setOpacity(static_cast<float>(opacity));
    // Half a turn about the x axis turns the picture upside down, and the mask with it.
    reflection->setValueForKeyPath("transform.rotation.x", static_cast<double>(static_cast<float>(M_PI)));

    auto gradient = std::make_shared<platform::GradientLayer>();
    // The mask copies the reflection's bounds, so the reflection's frame must be set before this.
    gradient->setBounds(reflection->bounds());
    gradient->setPosition({frame.width() / 2, frame.height() / 2});
    gradient->colors = {platform::Color::clearColor(), platform::Color::whiteColor()};
    // The mask is clear down to 0.6 of the height and solid at 1.0. As the layer is flipped, its
    // solid end touches the picture: at height 100 the reflection fades out within 40 points below
    // it.
    gradient->startPoint = {0.5, 0.6};
    gradient->endPoint = {0.5, 1.0};
    reflection->setMask(gradient);
    view.layer().addSublayer(reflection);
    return view;
}

void startRotationAnimatingWithDuration(platform::View& view, double duration) {
    auto spin = platform::BasicAnimation::make("transform");
    spin->fromValue = platform::Transform3D::identity();
    spin->toValue = platform::Transform3D::rotation(M_PI, 0, 0, 1);
    spin->duration = duration;
    // Each half turn starts where the last one ended; without this the view would jump back to its
    // start angle after every round.
    spin->cumulative = true;
    spin->repeatCount = INFINITY;
    spin->removedOnCompletion = false;
    view.layer().setShouldRasterize(true);
    view.layer().setRasterizationScale(platform::Screen::scale());
    view.layer().addAnimation(spin);
    // A layer with speed 0 has a standing clock, on which the new rotation would not move.
    if (view.layer().speed() == 0) resumeAnimating(view);
}

void stopRotationAnimating(platform::View& view) { view.layer().removeAllAnimations(); }

void pauseAnimating(platform::View& view) {
    platform::Layer& layer = view.layer();
    // The time must be read before the speed becomes 0, because the conversion depends on the
    // speed.
    double t = layer.convertFromGlobal(platform::mediaTime());
    layer.setSpeed(0);
    layer.setTimeOffset(t);
}

void resumeAnimating(platform::View& view) {
    platform::Layer& layer = view.layer();
    double paused = layer.timeOffset();
    layer.setSpeed(1);
    layer.setTimeOffset(0);
    // The old begin time must be cleared first, as the conversion below takes it into account. If
    // the layer was paused at 10 and the clock now reads 25, the begin time becomes 15 and the
    // layer goes on from 10.
    layer.setBeginTime(0);
    layer.setBeginTime(layer.convertFromGlobal(platform::mediaTime()) - paused);
}

}  // namespace UIViewLayer
