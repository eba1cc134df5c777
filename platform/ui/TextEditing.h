#pragma once
// Private to platform_ui: what the text inputs share.
#include <string>
#include <utility>

namespace platform::text_editing {

// The keyboard comes up with the first text input that edits and goes with the last.
void keyboardShown(bool shown);
// The UTF-16 range of the text's last composed character.
std::pair<std::size_t, std::size_t> lastCharacterRange(const std::string& text);
// The text with a UTF-16 range replaced.
std::string replaceRange(const std::string& text, std::size_t location, std::size_t length, const std::string& with);

}  // namespace platform::text_editing
