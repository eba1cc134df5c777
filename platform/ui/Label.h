#pragma once
#include <optional>
#include <string>

#include "platform/text/TextLayout.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace platform {

// Text on the screen: one or more lines in a font and colour, vertically centred in its
// bounds, truncated or wrapped by its line-break mode, optionally shrunk to fit its width.
// An attributed text, when set, is drawn instead of the plain one.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> a);
    const Font& font() const { return font_; }
    void setFont(Font f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    std::optional<Color> highlightedTextColor;
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjusts_ = a; }
    double minimumScaleFactor() const { return minScale_; }
    void setMinimumScaleFactor(double s) { minScale_ = s; }

    // The style drawing uses; with shrinking on, the font is the one that fits the width.
    TextStyle currentStyle() const;
    // The font size actually drawn (smaller than the font's when shrunk to fit).
    double drawnFontSize() const;

    Size sizeThatFits(Size size) const override;
    bool drawsContent() const override { return !shownText().empty(); }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::optional<std::uint64_t> drawingKey() const override;
    std::string displayedText() const override { return shownText(); }

private:
    const std::string& shownText() const { return attributed_ ? attributed_->string() : text_; }

    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Natural;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    bool adjusts_ = false;
    double minScale_ = 0;
};

// A size rounded up to whole pixels of the screen, as views size themselves to fit.
Size ceilToPixels(Size s);

}  // namespace platform
