/*
 * Works on text byte by byte, with no locale and no state between calls. The splitting and
 * trimming calls return views into the caller's text, which must outlive them; the joining,
 * replacing and lower-casing calls build new strings. Splitting and replacing both move a start
 * position past each match until none is left.
 */
#include "platform/Strings.h"

namespace platform {

std::vector<std::string_view> Strings::split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    // An empty separator would be found at start every time, so start would never advance and the
    // loop below would not end.
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string Strings::join(const std::vector<std::string_view>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string Strings::replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out += text.substr(start, at - start);
        out += to;
        // Goes on behind the match in the source, so inserted text is not searched again: "aaa"
        // with "aa" replaced by "b" gives "ba".
        start = at + from.size();
    }
    out += text.substr(start);
    return out;
}

int Strings::compareNumeric(std::string_view a, std::string_view b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Compare the runs by value: leading zeros do not count.
            std::size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            const std::size_t la = ie - is, lb = je - js;
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // as text. Nothing is converted, so long runs cannot overflow: "10" against "002" is
            // length 2 against 1, giving 1.
            if (la != lb) return la < lb ? -1 : 1;
            const int c = a.substr(is, la).compare(b.substr(js, lb));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // Unsigned, so bytes from 128 up sort after ASCII even where char is signed.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string_view Strings::trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto b = text.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    // A non-blank exists by now, so the second search cannot fail.
    return text.substr(b, text.find_last_not_of(kBlanks) - b + 1);
}

std::string Strings::lowercasedAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace platform
