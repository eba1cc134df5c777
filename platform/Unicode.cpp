/*
 * Measures, splits, trims and re-encodes UTF-8 text with ICU. Lengths, offsets and the conversion
 * to UTF-16 all decode through nextCodePoint, so malformed bytes count the same way in each of
 * them. Grapheme breaks and other encodings work on the UTF-16 form that toUtf16 makes, and decode
 * comes back through fromUtf16. Nothing is kept between calls. The string views returned point
 * into the caller's text, which must outlive them.
 */
#include "platform/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>

namespace platform {

namespace {
struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// A converter that stops at the first character it cannot map or read.
Converter strictConverter(const std::string& encoding) {
    UErrorCode st = U_ZERO_ERROR;
    Converter c(ucnv_open(encoding.c_str(), &st));
    if (U_FAILURE(st) || !c) return nullptr;
    // ICU's default callbacks put a substitute character where a conversion fails. The stop
    // callbacks turn that into an error status, which is what lets encode and decode answer with
    // nothing instead of altered text.
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
    if (U_FAILURE(st)) return nullptr;
    return c;
}

// Decodes one code point at i (advancing i); invalid bytes give U+FFFD and advance by one sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    UChar32 c;
    int32_t pos = static_cast<int32_t>(i);
    // Needs i < text.size(), which the callers' loops ensure. U8_NEXT gives a negative value for
    // an ill-formed sequence and still moves pos forward, so a loop over broken text ends.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(pos);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}
}  // namespace

bool Unicode::isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        int32_t pos = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), c);
        // Tests the raw result of U8_NEXT: nextCodePoint would hide the error, since its U+FFFD
        // looks the same as a real U+FFFD in the text.
        if (c < 0) return false;
        i = static_cast<std::size_t>(pos);
    }
    return true;
}

std::size_t Unicode::utf16Length(std::string_view text) {
    std::size_t n = 0;
    // Code points above U+FFFF take a surrogate pair: "a" followed by U+1F600 is 5 bytes and
    // counts 1 + 2 = 3 units.
    for (std::size_t i = 0; i < text.size();) n += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
    return n;
}

// Walks whole code points until enough units are counted. In "a", U+1F600, "b", index 2 falls
// inside the pair: the count goes 1, then 3, and the result is byte 5, the same as for index 3.
std::size_t Unicode::byteOffsetOfUtf16Index(std::string_view text, std::size_t index) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size() && units < index) units += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
    return i;
}

std::u16string Unicode::toUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: a UTF-8 sequence never gives more UTF-16 units than it has
    // bytes (four bytes give two units, shorter ones give one).
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = nextCodePoint(text, i);
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Unicode::fromUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size();) {
        char32_t c = units[i++];
        // The bounds test comes before units[i] is read, so a lead surrogate at the very end is
        // left to the next branch. A lead without a trail consumes only itself, and the unit after
        // it is decoded on its own.
        if (U16_IS_LEAD(c) && i < units.size() && U16_IS_TRAIL(units[i])) {
            c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, units[i]));
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        uint8_t buf[4];
        int32_t len = 0;
        // The unchecked append relies on the branches above: c is no longer a surrogate and is at
        // most U+10FFFF, so it fits the four bytes.
        U8_APPEND_UNSAFE(buf, len, static_cast<UChar32>(c));
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

std::vector<std::string_view> Unicode::composedCharacters(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) return out;
    // Work on the UTF-16 form and map the boundaries back to byte offsets.
    std::u16string u = toUtf16(text);
    // Maps each UTF-16 index to the byte where its character starts. The fill value serves the
    // last entry, the end of the text. Second halves of pairs keep it too, but no grapheme
    // boundary falls there.
    std::vector<std::size_t> byteAt(u.size() + 1, text.size());
    {
        std::size_t units = 0;
        for (std::size_t i = 0; i < text.size();) {
            byteAt[units] = i;
            units += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
        }
    }
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), st));
    if (U_FAILURE(st) || !it) {
        // Without a break iterator the whole text comes back as one piece, so joining the pieces
        // still gives the text.
        out.push_back(text);
        return out;
    }
    // This constructor aliases the buffer of u without copying it, so u must stay alive and
    // unchanged while the iterator runs.
    icu::UnicodeString us(false, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()));
    it->setText(us);
    int32_t start = it->first();
    // Each boundary ends one piece and starts the next. For "e", U+0301, "x" byteAt is 0, 1, 3, 4
    // and the boundaries are 0, 2, 3, which gives the byte ranges 0 to 3 and 3 to 4.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::size_t b0 = byteAt[static_cast<std::size_t>(start)];
        std::size_t b1 = byteAt[static_cast<std::size_t>(end)];
        out.push_back(text.substr(b0, b1 - b0));
    }
    return out;
}

bool Unicode::isWhitespaceOrNewline(char32_t c) {
    // These are control characters by category, so the category test below would miss them. That
    // test accepts the no-break space U+00A0 and the ideographic space U+3000.
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool Unicode::isBlank(char32_t c) { return u_isblank(static_cast<UChar32>(c)); }

std::string_view Unicode::trimmingWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        // Decodes with a copy of the position, so begin still stands on the first character to
        // keep when the loop breaks.
        if (!isWhitespaceOrNewline(nextCodePoint(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        int32_t pos = static_cast<int32_t>(end);
        UChar32 c;
        // Steps back one character but not past begin. Malformed bytes end the trimming and are
        // kept; text that is all white space was used up by the first loop and gives an empty
        // view.
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(begin), pos, c);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        end = static_cast<std::size_t>(pos);
    }
    return text.substr(begin, end - begin);
}

std::string Unicode::lowercased(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the device's language: "I" becomes "i" even
    // where Turkish rules would give a dotless i. The byte length can change.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::optional<std::string> Unicode::encode(std::string_view text, const std::string& encoding) {
    auto conv = strictConverter(encoding);
    // Validity is checked first because toUtf16 would turn bad bytes into U+FFFD, which an
    // encoding such as UTF-8 would accept as a real character.
    if (!conv || !isValidUtf8(text)) return std::nullopt;
    std::u16string u = toUtf16(text);
    UErrorCode st = U_ZERO_ERROR;
    // A first pass without a buffer only measures. The overflow status is the expected answer
    // here, while another failure means that a character cannot be mapped.
    int32_t need = ucnv_fromUChars(conv.get(), nullptr, 0, reinterpret_cast<const UChar*>(u.data()),
                                   static_cast<int32_t>(u.size()), &st);
    if (st != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(st)) return std::nullopt;
    std::string out(static_cast<std::size_t>(need), '\0');
    // ICU functions return at once when the status passed in is already a failure, so the overflow
    // from measuring has to be cleared before the real pass.
    st = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv.get());
    ucnv_fromUChars(conv.get(), out.data(), need, reinterpret_cast<const UChar*>(u.data()),
                    static_cast<int32_t>(u.size()), &st);
    // The buffer has exactly the needed size with no room for a terminator, so the not-terminated
    // warning is normal.
    if (U_FAILURE(st) && st != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

std::optional<std::string> Unicode::decode(std::string_view bytes, const std::string& encoding) {
    auto conv = strictConverter(encoding);
    if (!conv) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    // Measures and then converts, as encode does, but counts UTF-16 units. Malformed input already
    // fails in this pass.
    int32_t need = ucnv_toUChars(conv.get(), nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()), &st);
    if (st != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(st)) return std::nullopt;
    std::u16string u(static_cast<std::size_t>(need), u'\0');
    st = U_ZERO_ERROR;
    ucnv_resetToUnicode(conv.get());
    ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(u.data()), need, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &st);
    if (U_FAILURE(st) && st != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return fromUtf16(u);
}

}  // namespace platform
