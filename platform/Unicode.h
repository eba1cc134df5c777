#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the phone's string class knows about text, on UTF-8 std::string (ICU underneath):
// lengths in UTF-16 units, composed character sequences, character classes, encodings.
// Bytes that are not valid UTF-8 count as one replacement character each.
class Unicode {
public:
    static bool isValidUtf8(std::string_view text);

    // The text's length in UTF-16 code units (the phone's string length).
    static std::size_t utf16Length(std::string_view text);
    // The byte offset of UTF-16 index `index`; an index inside a character (a surrogate pair)
    // moves forward to the next character boundary. Indexes past the end give text.size().
    static std::size_t byteOffsetOfUtf16Index(std::string_view text, std::size_t index);

    static std::u16string toUtf16(std::string_view text);
    // Unpaired surrogates become U+FFFD.
    static std::string fromUtf16(std::u16string_view units);

    // The composed character sequences (extended grapheme clusters) of the text, in order.
    static std::vector<std::string_view> composedCharacters(std::string_view text);

    // Unicode white space and line breaks (Z* categories, tab, LF, VT, FF, CR, NEL).
    static bool isWhitespaceOrNewline(char32_t c);
    // Horizontal blanks: space separators and tab.
    static bool isBlank(char32_t c);
    // The text without white space and line breaks at either end.
    static std::string_view trimmingWhitespaceAndNewlines(std::string_view text);
    // Lower case by the root locale's rules.
    static std::string lowercased(std::string_view text);

    // The text in another encoding ("UTF-8", "ISO-8859-1", "GBK", "Shift_JIS", "UTF-16LE"...);
    // nothing when the encoding is unknown or a character has no form in it.
    static std::optional<std::string> encode(std::string_view text, const std::string& encoding);
    // Bytes of an encoding read as text; nothing when they are not valid in it.
    static std::optional<std::string> decode(std::string_view bytes, const std::string& encoding);
};

}  // namespace platform
