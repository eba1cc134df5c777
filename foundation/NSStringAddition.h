#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Word counts, URL escapes and encoding repairs on UTF-8 strings.
namespace NSStringAddition {

// The length in "words": a wide character counts one, ASCII characters and blanks half,
// rounded up; 0 when the text has nothing but blanks. Counted in UTF-16 units.
int wordsCount(std::string_view text);
// Percent-escapes every character but ASCII letters, digits and "-._~" (UTF-8 bytes).
std::string URLEncodedString(std::string_view text);
// Every percent escape replaced by its byte; nothing when an escape is malformed or the
// bytes are not UTF-8.
std::optional<std::string> URLDecodedString(std::string_view text);
// Repairs UTF-8 text that was read as ISO Latin-1: each character taken as one byte and the
// bytes read again as UTF-8; nothing when a character is beyond Latin-1 or the bytes are not UTF-8.
std::optional<std::string> encodeStringWithUTF8(std::string_view text);
// The number of bytes of the text in the encoding, up to the first zero byte; 0 when the
// text has no form in that encoding.
std::size_t byteLengthWithEncoding(std::string_view text, const std::string& encoding);

}  // namespace NSStringAddition
