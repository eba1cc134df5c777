/*
 * Measures strings in words and bytes, and converts between UTF-8, percent escapes and misread
 * Latin-1. Both functions that recover text first produce raw bytes and give them out only when
 * they are valid UTF-8.
 */
#include "foundation/NSStringAddition.h"

#include <cmath>

#include "platform/PercentEncoding.h"
#include "platform/Unicode.h"

namespace NSStringAddition {

int wordsCount(std::string_view text) {
    // The count walks UTF-16 units, as the phone's strings do.
    std::u16string units = platform::Unicode::toUtf16(text);
    int blank = 0, ascii = 0, wide = 0;
    for (char16_t u : units) {
        if (u <= 127) {
            // Below 128 only space and tab are blanks, so a line break counts as a character.
            if (u == u' ' || u == u'\t')
                ++blank;
            else
                ++ascii;
        } else if (platform::Unicode::isBlank(u)) {
            ++blank;
        } else {
            ++wide;
        }
    }
    if (ascii == 0 && wide == 0) return 0;
    // Two letters, a space and one ideograph give 1 + ceil(3 * 0.5) = 3.
    return wide + static_cast<int>(std::ceil(static_cast<float>(blank + ascii) * 0.5f));
}

std::string URLEncodedString(std::string_view text) { return platform::PercentEncoding::escape(text); }

std::optional<std::string> URLDecodedString(std::string_view text) {
    auto bytes = platform::PercentEncoding::unescapeBytes(text);
    if (!bytes || !platform::Unicode::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> encodeStringWithUTF8(std::string_view text) {
    // An "é" stored as the bytes C3 A9 and misread shows as "Ã©"; encoding that as Latin-1 gives
    // C3 A9 back, which is valid UTF-8 again.
    auto latin1 = platform::Unicode::encode(text, "ISO-8859-1");
    if (!latin1 || !platform::Unicode::isValidUtf8(*latin1)) return std::nullopt;
    return latin1;
}

std::size_t byteLengthWithEncoding(std::string_view text, const std::string& encoding) {
    auto bytes = platform::Unicode::encode(text, encoding);
    if (!bytes) return 0;
    return bytes->find('\0') == std::string::npos ? bytes->size() : bytes->find('\0');
}

}  // namespace NSStringAddition
