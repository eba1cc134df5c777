#pragma once

namespace platform {
class TextField;
}

// A length limit on a text field, applied at every editing change.
namespace UITextFieldLimitLength {

// Keeps the limit with the field (a second call replaces it) and cuts the text at each change.
void limitTextLength(platform::TextField& field, int limit);
// Cuts the text to the first `limit` UTF-16 units when it is longer (never half a character).
void textFieldTextLengthLimit(platform::TextField& field);

}  // namespace UITextFieldLimitLength
