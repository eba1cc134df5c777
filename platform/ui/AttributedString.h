#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/text/TextLayout.h"

namespace platform {

// A text with attributes over ranges. Ranges are given as the phone counts text (UTF-16
// units) and kept as byte ranges of the UTF-8 text.
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string text) : text_(std::move(text)) {}

    const std::string& string() const { return text_; }
    std::size_t length() const;  // in UTF-16 units
    const std::vector<TextSpan>& spans() const { return spans_; }

    // Adds attributes over a range; a range reaching past the end is cut at the end, one
    // starting beyond it is ignored. Answers whether anything was applied.
    bool addAttributes(std::size_t location, std::size_t length, std::optional<Font> font, std::optional<Color> color,
                       bool underline = false);
    // The attributes that hold at a UTF-16 index (later spans win).
    TextSpan attributesAt(std::size_t index) const;

    bool operator==(const AttributedString&) const = default;

private:
    std::string text_;
    std::vector<TextSpan> spans_;
};

}  // namespace platform
