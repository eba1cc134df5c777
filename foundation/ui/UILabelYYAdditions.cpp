/*
 * Restyles part of a label by building an attributed string from its text and setting it back.
 */
#include "foundation/ui/UILabelYYAdditions.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"

namespace UILabelYYAdditions {

void textWithColor(platform::Label& label, const std::optional<platform::Color>& color,
                   const std::optional<platform::Font>& font, std::size_t location, std::size_t length) {
    const std::string& text = label.text();
    if (text.empty() || (!color && !font)) return;
    // Starts from the plain string, so ranges styled by an earlier call are not carried over.
    platform::AttributedString attributed(text);
    if (location > attributed.length()) return;
    attributed.addAttributes(location, length, font, color);
    label.setAttributedText(attributed);
}

}  // namespace UILabelYYAdditions
