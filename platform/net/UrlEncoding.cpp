/*
 * Escapes text for URLs and query strings and undoes such escapes; both encoders end in one call
 * to PercentEncoding::escape and differ just in the characters they keep.
 */
#include "platform/net/UrlEncoding.h"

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

std::string percentEncode(std::string_view text, std::string_view keep) {
    std::string allowed = "-._~";
    allowed += keep;
    return PercentEncoding::escape(text, allowed);
}

std::string percentEncodeUrl(std::string_view text) { return percentEncode(text, ":/?#[]@!$&'()*+,;="); }

std::string percentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it is.
        // "%2F" gives 2 * 16 + 15 = 47, which is "/"; i then skips the two digits. In "%zz" only
        // the "%" is copied here and the letters follow in later rounds.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusAsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

std::string queryString(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        if (!out.empty()) out += '&';
        out += percentEncodeQueryValue(k) + "=" + percentEncodeQueryValue(v);
    }
    return out;
}

}  // namespace platform
