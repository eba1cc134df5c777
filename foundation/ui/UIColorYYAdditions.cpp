/*
 * Parses hexadecimal colour text: the short overload passes alpha 1 to the long one, which strips
 * the marks and turns three digit pairs into fractions.
 */
#include "foundation/ui/UIColorYYAdditions.h"

#include <cctype>

namespace UIColorYYAdditions {

namespace {

// The leading hexadecimal digits of a pair, as a number (0 when it starts with none).
unsigned hexPair(const std::string& pair) {
    unsigned v = 0;
    for (char c : pair) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isxdigit(u)) break;
        // "fF" gives 15, then 15 * 16 + 15 = 255; "8G" stops at G and gives 8, not 128.
        v = v * 16 + static_cast<unsigned>(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
    }
    return v;
}

double component(unsigned v) { return static_cast<double>(static_cast<float>(v) / 255.0f); }

}  // namespace

platform::Color colorWithHexString(const std::string& text) { return colorWithHexString(text, 1.0f); }

platform::Color colorWithHexString(const std::string& text, float alpha) {
    std::string s = text;
    if (!s.empty() && s.front() == '#') {
        std::string stripped;
        for (char c : s)
            if (c != '#') stripped += c;
        s = stripped;
    }
    // Checked after the stripping, so "#12345" counts as five characters; it also keeps the substr
    // calls below within the text.
    if (s.size() < 6) return platform::Color::blackColor();
    return platform::Color::rgb(component(hexPair(s.substr(0, 2))), component(hexPair(s.substr(2, 2))),
                                component(hexPair(s.substr(4, 2))), alpha);
}

}  // namespace UIColorYYAdditions
