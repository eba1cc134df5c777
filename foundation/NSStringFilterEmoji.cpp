#include "foundation/NSStringFilterEmoji.h"

#include "platform/Unicode.h"

namespace NSStringFilterEmoji {

namespace {
// The test looks at the first UTF-16 units of each composed character sequence.
bool isEmojiSequence(const std::u16string& s) {
    if (s.empty()) return false;
    char16_t h = s[0];
    std::size_t n = s.size();
    if (h >= 0xD800 && h <= 0xDBFF) {
        if (n < 2) return false;
        char32_t cp = ((static_cast<char32_t>(h) - 0xD800) * 0x400) + (static_cast<char32_t>(s[1]) - 0xDC00) + 0x10000;
        return cp >= 0x1D000 && cp <= 0x1F77F;
    }
    if (n > 1) return s[1] == 0x20E3;
    return (h >= 0x2100 && h <= 0x27FF) || (h >= 0x2B05 && h <= 0x2B07) || (h >= 0x2934 && h <= 0x2935) ||
           (h >= 0x3297 && h <= 0x3299) || h == 0x00A9 || h == 0x00AE || h == 0x303D || h == 0x3030 ||
           h == 0x2B55 || h == 0x2B1C || h == 0x2B1B || h == 0x2B50;
}
}  // namespace

bool containsEmoji(std::string_view text) {
    bool found = false;
    // Every sequence is looked at, as the phone's enumeration does.
    for (std::string_view seq : platform::Unicode::composedCharacters(text))
        if (isEmojiSequence(platform::Unicode::toUtf16(seq))) found = true;
    return found;
}

}  // namespace NSStringFilterEmoji
