/*
 * Fills the whole area, then punches the crop shape out of it and finally tints the crop rectangle
 * if a colour is set. The hole must come after the fill, and normal blending must be restored
 * before the tint.
 */
#include "foundation/ui/YYCropAroundBackgroundView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

YYCropAroundBackgroundView::YYCropAroundBackgroundView(const platform::Rect& frame) : View(frame) {
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
}

void YYCropAroundBackgroundView::draw(platform::GraphicsContext& ctx, const platform::Rect& r) {
    ctx.setFillColor(colorAroundBackground);
    ctx.fillRect(r);
    ctx.save();
    ctx.setBlendMode(platform::BlendMode::Clear);
    if (boolCropIsRound) {
        // A 100 by 60 crop with an expansion of 5 gives a radius of 35.
        double radius = std::min(frameCrop.width(), frameCrop.height()) / 2 + intRoundRadiusExpend;
        ctx.beginPath();
        ctx.addArc({frameCrop.midX(), frameCrop.midY()}, radius, 0, 2 * M_PI, true);
        ctx.fillPath();
    } else {
        ctx.fillRect(frameCrop);
    }
    ctx.restore();
    if (colorCrop) {
        ctx.setFillColor(*colorCrop);
        ctx.fillRect(frameCrop);
    }
}
