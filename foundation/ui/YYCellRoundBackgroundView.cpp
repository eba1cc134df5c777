/*
 * Draws one row's slice of a bordered group by placing the path partly outside a clip, so that
 * unwanted edges are cut off. First and middle rows keep their bottom line as the separator and
 * the next row hides its top line, so no line is drawn twice. The position must be set before
 * drawing; a value outside the four cases draws nothing.
 */
#include "foundation/ui/YYCellRoundBackgroundView.h"

#include "platform/Device.h"
#include "platform/ui/GraphicsContext.h"

using platform::Rect;

YYCellRoundBackgroundView::YYCellRoundBackgroundView(const Rect& frame) : View(frame) { setOpaque(false); }

void YYCellRoundBackgroundView::draw(platform::GraphicsContext& ctx, const Rect& r) {
    double lw = platform::Screen::scale() > 1 ? 0.5 : 1.0;
    // A stroke is centred on its path, so moving the path in by half the line width keeps the
    // whole line visible.
    double v = lw / 2;
    // The selected style trims half a point from both the top and the bottom.
    double sel = isSelectedStyle ? 0.5 : 0;
    Rect c(insets.left, insets.top + sel, r.width() - insets.left - insets.right,
           r.height() - (insets.top + sel) - (insets.bottom + sel));
    // With a negative left inset the group reaches past the view. For -1 and a line of 0.5 this
    // gives 0.5, which makes the left mask start at x = -0.75 + 0.5 + 0.25 = 0, the view's own
    // edge.
    double k = insets.left < 0 ? -insets.left - lw : 0;
    ctx.setFillColor(fillColor.value_or(platform::Color::clearColor()));
    ctx.setStrokeColor(borderColor.value_or(platform::Color::clearColor()));
    ctx.setLineWidth(lw);
    Rect p;
    auto drawPath = [&](unsigned corners, bool rounded) {
        ctx.beginPath();
        if (rounded)
            ctx.addRoundedRect(p, radius, corners);
        else
            ctx.addRect(p);
        ctx.fillAndStrokePath();
    };
    // Paints the fill colour over the ends of the bottom line to indent the separator, so it must
    // run after the path is stroked.
    auto masks = [&] {
        double y = p.maxY() - 5 + lw;
        if (separatorInset.left != 0) ctx.fillRect(Rect(p.x() + k + v, y, separatorInset.left, 5));
        if (separatorInset.right != 0) ctx.fillRect(Rect(p.maxX() - k - separatorInset.right - v, y, separatorInset.right, 5));
    };
    ctx.save();
    switch (position_) {
        case First: {
            ctx.clipToRect(c);
            // Starting 10 points higher pushes the top line out of the clip.
            Rect b = showTopAndBottomSepLine ? c : Rect(c.x(), c.y() - 10, c.width(), c.height() + 10);
            p = ignoreSeparatorColor ? Rect(b.x() + v, b.y() + v, b.width() - 2 * v, b.height()) : b.insetBy(v, v);
            drawPath(platform::CornerTopLeft | platform::CornerTopRight, true);
            masks();
            break;
        }
        case Middle: {
            ctx.clipToRect(c);
            // Without separators both edges lie a full line width outside the clip; otherwise only
            // the top one falls outside.
            p = ignoreSeparatorColor ? Rect(c.x() + v, c.y() - lw, c.width() - 2 * v, c.height() + 2 * lw)
                                     : Rect(c.x() + v, c.y() - v, c.width() - 2 * v, c.height());
            drawPath(0, false);
            masks();
            break;
        }
        case Last: {
            ctx.clipToRect(c);
            Rect b = showTopAndBottomSepLine ? c : Rect(c.x(), c.y(), c.width(), c.height() + 10);
            p = Rect(b.x() + v, b.y() - v, b.width() - 2 * v, b.height());
            drawPath(platform::CornerBottomLeft | platform::CornerBottomRight, true);
            break;
        }
        case Only: {
            Rect b = showTopAndBottomSepLine ? c : Rect(c.x(), c.y() - 10, c.width(), c.height() + 20);
            p = b.insetBy(v, v);
            drawPath(platform::AllCorners, true);
            break;
        }
        default: break;
    }
    ctx.restore();
}
