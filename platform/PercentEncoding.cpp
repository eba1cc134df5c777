/*
 * Converts between raw bytes and their percent-escaped form, one byte at a time and without regard
 * to characters, so a multi-byte UTF-8 character becomes several escapes. Both decoders read
 * digits through hexValue, in either case; they differ in that one gives up at the first malformed
 * escape and the other copies it through.
 */
#include "platform/PercentEncoding.h"

namespace platform {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string PercentEncoding::escape(std::string_view bytes, std::string_view keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Unsigned, so that the shift below gives an index from 0 to 15: byte 0xE9 becomes "%E9".
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     (c < 0x80 && keep.find(ch) != std::string_view::npos);
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PercentEncoding::escapeUrl(std::string_view text) { return escape(text, "-._~:/?#[]@!$&'()*+,;="); }

std::string PercentEncoding::queryString(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        // Even an empty pair adds "=", so the text is empty only before the first pair.
        if (!out.empty()) out += '&';
        out += escapeQueryValue(k) + "=" + escapeQueryValue(v);
    }
    return out;
}

std::optional<std::string> PercentEncoding::unescapeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs three characters from here on: "a%4" has two left at the "%" and fails.
        if (text.size() - i < 3) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, which is "/".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string PercentEncoding::unescape(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // Decoded bytes never get here, so "%2B" stays a plus even with plusAsSpace.
        out += (plusAsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

}  // namespace platform
