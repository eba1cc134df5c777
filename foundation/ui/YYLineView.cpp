/*
 * Collects line positions in two ordered maps and strokes them all as a single path, vertical ones
 * first. Only the keys matter to the drawing; the stored strings are ignored.
 */
#include "foundation/ui/YYLineView.h"

#include "platform/ui/GraphicsContext.h"

YYLineView::YYLineView(const platform::Rect& frame) : View(frame) {}

// The cast drops the fraction, so 12.2 and 12.9 both become the one line at 12.
void YYLineView::addHorizontalLine(float y) { horizontal_.insert_or_assign(static_cast<int>(y), std::string(1, '1')); }

void YYLineView::addVerticalLine(float x) { vertical_.insert_or_assign(static_cast<int>(x), std::string(1, '1')); }

void YYLineView::removeAllLines() {
    horizontal_.clear();
    vertical_.clear();
}

void YYLineView::draw(platform::GraphicsContext& ctx, const platform::Rect& rect) {
    ctx.setStrokeColor(colorLine_.value_or(platform::Color::blackColor()));
    ctx.setLineWidth(1);
    ctx.beginPath();
    for (auto& [x, v] : vertical_) {
        ctx.moveTo({static_cast<double>(x), 0});
        ctx.lineTo({static_cast<double>(x), rect.height()});
    }
    for (auto& [y, v] : horizontal_) {
        ctx.moveTo({0, static_cast<double>(y)});
        ctx.lineTo({rect.width(), static_cast<double>(y)});
    }
    ctx.strokePath();
}
