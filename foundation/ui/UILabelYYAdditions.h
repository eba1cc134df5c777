#pragma once
#include <cstddef>
#include <optional>

#include "platform/text/Color.h"
#include "platform/text/Font.h"

namespace platform {
class Label;
}

namespace UILabelYYAdditions {

// Colours and/or sets the font of a range (UTF-16 units) of the label's text; the rest keeps
// the label's own look. Nothing changes without text, without colour and font, or when the
// range starts beyond the text; a range reaching past the end is cut there.
void textWithColor(platform::Label& label, const std::optional<platform::Color>& color,
                   const std::optional<platform::Font>& font, std::size_t location, std::size_t length);

}  // namespace UILabelYYAdditions
