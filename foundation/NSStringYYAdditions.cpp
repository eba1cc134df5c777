/*
 * Encodes text as Base64, MD5 or percent escapes, decodes backslash-u escapes, and trims,
 * searches, measures and formats strings. Escape decoding is the involved part: it turns its input
 * into a quoted property-list text and runs that through the small reader here. The reader
 * collects UTF-16 units, because one escape names one unit and a character may need two.
 */
#include "foundation/NSStringYYAdditions.h"

#include <cstring>

#include "platform/Locale.h"
#include "platform/PercentEncoding.h"
#include "platform/Strings.h"
#include "platform/TextValue.h"
#include "platform/Unicode.h"
#include "platform/text/TextLayout.h"

namespace NSStringYYAdditions {

namespace {
// The -1 for any other character is what ends a run of digits in the reader below.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text of an old-style property list ("..." with backslash escapes) that
// fills the whole input; nothing when it is not one.
std::optional<std::u16string> readQuotedPlistText(std::string_view in) {
    if (in.size() < 2 || in.front() != '"') return std::nullopt;
    std::u16string out;
    std::size_t i = 1;
    // Each pass takes the closing quote, a run of plain characters or one whole escape, and leaves
    // i at the first unread byte.
    for (;;) {
        if (i >= in.size()) return std::nullopt;  // no closing quote
        char c = in[i];
        if (c == '"') {
            ++i;
            break;
        }
        if (c != '\\') {
            // Plain characters, taken whole (UTF-8 sequences included).
            std::size_t next = in.find_first_of("\"\\", i);
            // With no quote or backslash ahead the run goes to the end, and the next pass then
            // finds the closing quote missing.
            if (next == std::string_view::npos) next = in.size();
            out += platform::Unicode::toUtf16(in.substr(i, next - i));
            i = next;
            continue;
        }
        // A backslash as the last byte has nothing to escape, so the whole text is refused.
        if (++i >= in.size()) return std::nullopt;
        char e = in[i++];
        switch (e) {
            case 'a': out += u'\a'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'v': out += u'\v'; break;
            case 'U': {
                // Up to four hexadecimal digits name one UTF-16 unit.
                unsigned v = 0;
                // Stops early at the first other character: "\U41z" gives the unit 0x41 and leaves
                // "z" to the next pass. Two escapes in a row, such as "\Ud83d\Ude00", add the two
                // surrogates of one character.
                for (int k = 0; k < 4 && i < in.size() && hexDigit(in[i]) >= 0; ++k) v = v * 16 + hexDigit(in[i++]);
                out += static_cast<char16_t>(v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits.
                    unsigned v = static_cast<unsigned>(e - '0');
                    for (int k = 1; k < 3 && i < in.size() && in[i] >= '0' && in[i] <= '7'; ++k)
                        v = v * 8 + static_cast<unsigned>(in[i++] - '0');
                    // Three octal digits can reach 511, so the mask keeps the low byte: "\101"
                    // gives 65, the letter A, and "\777" gives 255.
                    out += static_cast<char16_t>(v & 0xFF);
                } else {
                    // Any other escaped character stands for itself.
                    std::size_t start = i - 1;
                    // e may be just the first byte of a UTF-8 sequence. Its continuation bytes are
                    // taken along, so the conversion sees the character whole.
                    std::size_t end = i;
                    while (end < in.size() && (static_cast<unsigned char>(in[end]) & 0xC0) == 0x80) ++end;
                    out += platform::Unicode::toUtf16(in.substr(start, end - start));
                    i = end;
                }
        }
    }
    // Only white space may follow the closing quote.
    for (; i < in.size(); ++i)
        if (!std::strchr(" \t\r\n", in[i])) return std::nullopt;
    return out;
}
}  // namespace

std::string stringFromBase64WithData(const platform::Data& data) { return platform::base64Encode(data); }

std::string urlEncodeUsingEncoding(std::string_view text, const std::string& encoding) {
    // The escapes stand for bytes of the chosen encoding: "é" is the single byte E9 in ISO-8859-1
    // but two bytes in UTF-8. A text with no form in the encoding gives "".
    auto bytes = platform::Unicode::encode(text, encoding);
    if (!bytes) return {};
    return platform::PercentEncoding::escape(*bytes);
}

std::string urlEncodeWithEncodingUTF8(std::string_view text) { return urlEncodeUsingEncoding(text, "UTF-8"); }

std::optional<std::string> unicodeDecodeString(std::string_view text) {
    // The order of these steps matters. The reader knows only the capital form of the escape;
    // quotes inside the text are escaped so that they do not end it early; the outer quotes come
    // last so that they stay unescaped.
    std::string s = platform::Strings::replaceAll(std::string(text), "\\u", "\\U");
    s = platform::Strings::replaceAll(std::move(s), "\"", "\\\"");
    s = "\"" + s + "\"";
    auto units = readQuotedPlistText(s);
    if (!units) return std::nullopt;
    // This replaces the four characters backslash, r, backslash, n, which are left after reading
    // only where the input had doubled backslashes. A real carriage return and line feed stay as
    // they are.
    return platform::Strings::replaceAll(platform::Unicode::fromUtf16(*units), "\\r\\n", "\n");
}

std::optional<std::string> stringFromMD5(std::string_view text) {
    // Without a zero byte find gives npos and the whole text is taken; otherwise only the bytes
    // before it are digested, as with a C string. A text that starts with a zero byte is not
    // empty, so it gets the digest of no bytes.
    std::string_view c = text.substr(0, text.find('\0'));
    if (text.empty()) return std::nullopt;
    return platform::md5Hex(c);
}

std::string stringFromBase64(std::string_view text) { return platform::base64Encode(text.data(), text.size()); }

std::string trim(std::string_view text) { return std::string(platform::Unicode::trimmingWhitespaceAndNewlines(text)); }

bool containWithString(std::string_view text, std::optional<std::string_view> part) {
    if (!part) return false;
    // The phone finds no range for an empty part.
    if (part->empty()) return false;
    // string_view would find an empty part at position 0, so the check above is what makes that
    // case false.
    return text.find(*part) != std::string_view::npos;
}

std::string moneyFormat(std::string_view text) { return moneyFormatWithFractionDigits(text, 2); }

std::string moneyFormatWithFractionDigits(std::string_view text, int digits) {
    if (digits < 0) digits = 0;
    // The same count serves as minimum and maximum, which fixes the number of decimals: with 2,
    // the text "5" gets two zeros after the separator.
    return platform::NumberFormatter::decimal(platform::TextValue::doubleValue(text), digits, digits);
}

platform::Size yySizeWithFont(std::string_view text, const platform::Font& font, platform::Size size,
                              platform::LineBreakMode lineBreakMode) {
    return platform::TextLayout::size(std::string(text), font, size, lineBreakMode);
}

}  // namespace NSStringYYAdditions
