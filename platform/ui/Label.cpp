/*
 * Measures and draws a text, plain or attributed, through a style built afresh from the label's
 * settings on each call. Shrinking to fit the width happens while that style is built, so the size
 * drawn may be smaller than the font that was set. The fitting size leaves shrinking out and
 * measures the full font.
 */
#include "platform/ui/Label.h"

#include <cmath>
#include <typeinfo>

#include "platform/Device.h"
#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

Size ceilToPixels(Size s) {
    double scale = Screen::scale() > 0 ? Screen::scale() : 1;
    return {std::ceil(s.width * scale - 1e-6) / scale, std::ceil(s.height * scale - 1e-6) / scale};
}

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(std::string text) {
    text_ = std::move(text);
    attributed_.reset();
}

void Label::setAttributedText(std::optional<AttributedString> a) {
    attributed_ = std::move(a);
    // The plain text follows the attributed one, so clearing the latter later leaves the same
    // words in plain style.
    if (attributed_) text_ = attributed_->string();
}

void Label::setFont(Font f) { font_ = std::move(f); }

TextStyle Label::currentStyle() const {
    TextStyle s;
    s.font = font_;
    s.color = textColor_;
    if (highlighted_ && highlightedTextColor) s.color = *highlightedTextColor;
    // Comes after the highlight colour, so a disabled label is grey even when highlighted.
    if (!enabled_) s.color = Color::white(0.56, 1);
    s.alignment = alignment_;
    s.lineBreak = lineBreak_;
    s.numberOfLines = lines_;
    if (attributed_) s.spans = attributed_->spans();
    if (adjusts_ && lines_ == 1) {
        double width = bounds().width();
        double natural = TextLayout::size(shownText(), s, 0).width;
        if (natural > width && width > 0 && natural > 0) {
            // At 17 points, a natural width of 125 in 100 gives 17 * 100 / 125 = 13.6. A minimum
            // scale of 0.5 would stop at 8.5; without one the floor is 1 point.
            double minSize = minScale_ > 0 ? font_.pointSize * minScale_ : 1.0;
            double size = std::max(minSize, font_.pointSize * width / natural);
            s.font = font_.withSize(size);
            // Shrinking can round the other way; step down until the text fits.
            while (size > minSize && TextLayout::size(shownText(), s, 0).width > width) {
                // Landing exactly on the minimum ends the loop even if the text is still too wide.
                size = std::max(minSize, size - 0.25);
                s.font = font_.withSize(size);
            }
        }
    }
    return s;
}

double Label::drawnFontSize() const { return currentStyle().font.pointSize; }

Size Label::sizeThatFits(Size size) const {
    const std::string& t = shownText();
    if (t.empty()) return {0, 0};
    TextStyle s;
    s.font = font_;
    s.lineBreak = lineBreak_;
    s.numberOfLines = lines_;
    if (attributed_) s.spans = attributed_->spans();
    // A single line is measured without a width limit, with 0 as for the natural width in
    // currentStyle().
    double maxWidth = lines_ == 1 ? 0 : size.width;
    return ceilToPixels(TextLayout::size(t, s, maxWidth));
}

std::optional<std::uint64_t> Label::drawingKey() const {
    // A subclass may draw more than this key knows of: it gives its own key or none.
    if (typeid(*this) != typeid(Label)) return std::nullopt;
    DrawingKey k;
    // Each field that currentStyle() reads goes into the key; a new one must be added here too, or
    // a change to it would leave the key the same.
    k.add(std::string_view(shownText())).add(font_).add(textColor_).add(highlighted_).add(highlightedTextColor);
    k.add(enabled_).add(static_cast<int>(alignment_)).add(lines_).add(static_cast<int>(lineBreak_)).add(adjusts_);
    k.add(minScale_).add(attributed_.has_value());
    if (attributed_)
        for (const TextSpan& span : attributed_->spans())
            k.add(static_cast<std::uint64_t>(span.start)).add(static_cast<std::uint64_t>(span.length)).add(span.font)
                .add(span.color).add(span.underline);
    return k.value();
}

void Label::draw(GraphicsContext& ctx, const Rect&) {
    ctx.drawText(shownText(), currentStyle(), bounds(), true);
}

}  // namespace platform
