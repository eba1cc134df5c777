/*
 * Turns ranges given in UTF-16 units into byte ranges once, when they are added, and answers a
 * query by laying the matching spans over each other in the order they were added.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace platform {

std::size_t AttributedString::length() const { return Unicode::utf16Length(text_); }

bool AttributedString::addAttributes(std::size_t location, std::size_t len, std::optional<Font> font,
                                     std::optional<Color> color, bool underline) {
    std::size_t total = length();
    if (location > total) return false;
    // Cutting len against what is left keeps the sum from overflowing for a huge len. With 5
    // units, location 3 and len 10, the end is 5.
    std::size_t end = location + std::min(len, total - location);
    TextSpan span;
    span.start = Unicode::byteOffsetOfUtf16Index(text_, location);
    // Both ends are converted, as units and bytes differ: in "éa" the unit range 1 to 2 is the
    // byte range 2 to 3.
    span.length = Unicode::byteOffsetOfUtf16Index(text_, end) - span.start;
    span.font = std::move(font);
    span.color = color;
    span.underline = underline;
    if (span.length == 0) return false;
    spans_.push_back(std::move(span));
    return true;
}

TextSpan AttributedString::attributesAt(std::size_t index) const {
    std::size_t byte = Unicode::byteOffsetOfUtf16Index(text_, index);
    TextSpan out;
    for (const auto& s : spans_) {
        if (byte < s.start || byte >= s.start + s.length) continue;
        // Attributes merge one by one: the font may come from one span and the colour from a later
        // one. Underline can only be switched on, as a span without it leaves it alone.
        if (s.font) out.font = s.font;
        if (s.color) out.color = s.color;
        if (s.underline) out.underline = true;
    }
    out.start = byte;
    return out;
}

}  // namespace platform
