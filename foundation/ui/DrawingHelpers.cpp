/*
 * Measures text through the platform's text layout and passes picture scaling on to
 * UIImageYYAdditions, holding no state.
 */
#include "foundation/ui/DrawingHelpers.h"

#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/text/TextLayout.h"

double systemFontLineHeight(bool bold, double size) {
    platform::Font f = bold ? platform::Font::boldSystemFont(size) : platform::Font::systemFont(size);
    return textSizeWithFont(std::string("测试Aa"), f).height;
}

platform::Size textSizeWithFont(const std::optional<std::string>& text, const platform::Font& font) {
    // Only an absent text returns early; an empty string still goes to the layout.
    if (!text) return {};
    return platform::TextLayout::size(*text, font, 0);
}

platform::PicturePtr imageScaledToSize(const platform::PicturePtr& image, platform::Size size) {
    return UIImageYYAdditions::scaleToSize(image, size);
}

platform::Rect textBoundingRectWithFont(const std::string& text, const platform::Font& font, double maxWidth) {
    // Zero and negative widths both become 0, the value textSizeWithFont passes for unwrapped
    // text.
    platform::Size s = platform::TextLayout::size(text, font, maxWidth > 0 ? maxWidth : 0);
    return platform::Rect(0, 0, s.width, s.height);
}
