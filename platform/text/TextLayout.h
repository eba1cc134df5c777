#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/text/Font.h"

struct _cairo;  // cairo_t, for the drawing entry; no cairo header here

namespace platform {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Attributes over part of a text. `start` and `length` count UTF-8 bytes.
struct TextSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    std::optional<Font> font;
    std::optional<Color> color;
    bool underline = false;
    bool operator==(const TextSpan&) const = default;
};

// How a block of text is laid out and drawn.
struct TextStyle {
    Font font = Font::systemFont(17);
    Color color = Color::blackColor();
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
    int numberOfLines = 0;  // 0: as many as the text needs
    std::vector<TextSpan> spans;
};

// Measuring and drawing text with pango. Sizes are in points, fractional, the same at every
// screen scale (metrics are not hinted), so what is measured is what gets drawn.
// Safe to call from any thread (one pango context, used under a lock).
class TextLayout {
public:
    // The text's size: on one line when maxWidth is 0, else wrapped by words within maxWidth.
    // An empty text has no width and one line's height.
    static Size size(const std::string& text, const Font& font, double maxWidth = 0);
    // The size within a limit (0 in a dimension: unbounded): lines wrap at the limit's width
    // (by characters in CharWrap, else by words), and the height is cut at the limit.
    static Size size(const std::string& text, const Font& font, Size limit, LineBreakMode mode);
    // The size of a styled text laid out within maxWidth (0: unbounded), lines limited by
    // style.numberOfLines.
    static Size size(const std::string& text, const TextStyle& style, double maxWidth);
    // The number of lines the styled text takes within maxWidth, before the line limit.
    static int lineCount(const std::string& text, const TextStyle& style, double maxWidth);

    // Draws the text into rect on a cairo context whose units are points. With
    // centerVertically the laid-out block is centred in rect's height (as labels and text
    // fields show it), else it starts at rect's top. Lines beyond rect are clipped.
    static void draw(_cairo* cr, const std::string& text, const TextStyle& style, const Rect& rect,
                     bool centerVertically);
};

}  // namespace platform
