/*
 * Draws a ring-shaped progress indicator and reports taps to a weakly held delegate. The progress
 * and colour setters store their value and request a redraw; draw then paints the track circle
 * first and the progress arc over it. Colours left unset are filled with defaults when first read,
 * which happens at the latest during drawing.
 */
#include "foundation/ui/KSCircularProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"

using platform::Color;

KSCircularProgressView::KSCircularProgressView() : View(platform::Rect(0, 0, 40, 40)) {
    setBackgroundColor(Color::clearColor());
}

KSCircularProgressView::KSCircularProgressView(const platform::Rect& frame) : View(frame), lineWidth_(2) {
    setBackgroundColor(Color::clearColor());
}

KSCircularProgressView::KSCircularProgressView(const platform::Rect& frame, std::optional<Color> track,
                                               std::optional<Color> progress, double lineWidth)
    : View(frame), lineWidth_(static_cast<float>(lineWidth)), track_(track), progressColor_(progress) {
    setBackgroundColor(Color::clearColor());
    // The handler captures a raw pointer because no shared pointer to the view exists yet during
    // construction.
    auto tap = std::make_shared<platform::TapGestureRecognizer>([this](platform::GestureRecognizer&) { progressViewTapped(); });
    addGestureRecognizer(tap);
}

void KSCircularProgressView::setProgress(float p) {
    progress_ = p;
    setNeedsDisplay();
}

Color KSCircularProgressView::trackTintColor() {
    // The default is stored, not just returned, so later reads find a colour. Setting nullopt
    // brings the default back at the next read.
    if (!track_) track_ = Color::white(1, static_cast<double>(0.3f));
    return *track_;
}

void KSCircularProgressView::setTrackTintColor(std::optional<Color> c) {
    track_ = c;
    setNeedsDisplay();
}

Color KSCircularProgressView::progressTintColor() {
    if (!progressColor_) progressColor_ = Color::whiteColor();
    return *progressColor_;
}

void KSCircularProgressView::setProgressTintColor(std::optional<Color> c) {
    progressColor_ = c;
    setNeedsDisplay();
}

void KSCircularProgressView::progressViewTapped() {
    if (auto d = delegate.lock()) d->progressViewWasTapped();
}

void KSCircularProgressView::drawBackgroundCircle(platform::GraphicsContext& ctx) {
    double w = bounds().width(), h = bounds().height();
    ctx.setStrokeColor(trackTintColor());
    ctx.setLineWidth(std::max(0.0, static_cast<double>(lineWidth_) - 1));
    ctx.beginPath();
    // The radius depends on the width alone. With width 40 and line width 2 it is 19.25, drawn 1
    // point wide, so the track lies within the band the arc covers, 18 to 20 points from the
    // centre.
    ctx.addArc({w / 2, h / 2}, (w - lineWidth_ + 0.5) / 2, 0, 2 * M_PI, true);
    ctx.strokePath();
}

void KSCircularProgressView::draw(platform::GraphicsContext& ctx, const platform::Rect&) {
    drawBackgroundCircle(ctx);
    if (progress_ == 0) return;
    double w = bounds().width(), h = bounds().height();
    ctx.setStrokeColor(progressTintColor());
    ctx.setLineWidth(std::max(0.0f, lineWidth_));
    ctx.beginPath();
    // Angle 0 points right, so starting at -pi/2 begins at the top. A progress of 0.25 ends at
    // 0.25 * 2pi - pi/2 = 0, a quarter turn on.
    ctx.addArc({w / 2, h / 2}, (w - lineWidth_) / 2, -M_PI / 2, progress_ * 2 * M_PI - M_PI / 2, true);
    ctx.strokePath();
}
