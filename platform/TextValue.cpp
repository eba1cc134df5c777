/*
 * Reads a number or a truth value from the start of a text and ignores what follows it. Each
 * reader skips leading white space and takes one optional sign; the number readers give 0 when no
 * digits come next. Both integer readers share one digit loop and differ only in the limits where
 * it saturates.
 */
#include "platform/TextValue.h"

#include <charconv>
#include <limits>

namespace platform {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipSpace(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    return t.substr(i);
}

// Sign and digits at the start; the value saturates instead of overflowing.
std::int64_t leadingInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
    auto t = skipSpace(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::int64_t v = 0;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        int d = t[i] - '0';
        if (!negative) {
            // Tested before multiplying, so v never passes hi. With hi 2147483647 and v 214748364,
            // digit 7 gives (hi - 7) / 10 = 214748364 and is taken; digit 8 gives 214748363 and
            // returns hi.
            if (v > (hi - d) / 10) return hi;
            v = v * 10 + d;
        } else {
            // Negative values are built downwards from 0, because lo lies one further from zero
            // than hi and could not be reached by negating.
            if (v < (lo + d) / 10) return lo;
            v = v * 10 - d;
        }
    }
    return v;
}
}  // namespace

std::int32_t TextValue::intValue(std::string_view text) {
    return static_cast<std::int32_t>(leadingInteger(text, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()));
}

std::int64_t TextValue::longLongValue(std::string_view text) {
    return leadingInteger(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

double TextValue::doubleValue(std::string_view text) {
    auto t = skipSpace(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        // from_chars accepts no leading plus, so the sign is cut off here and applied at the
        // return.
        t.remove_prefix(1);
    }
    // Only plain decimal notation: digits, an optional fraction and an optional exponent.
    std::size_t i = 0;
    while (i < t.size() && isDigit(t[i])) ++i;
    std::size_t intDigits = i;
    std::size_t fracDigits = 0;
    if (i < t.size() && t[i] == '.') {
        std::size_t j = i + 1;
        while (j < t.size() && isDigit(t[j])) ++j;
        fracDigits = j - i - 1;
        // The point counts only with a digit on at least one side: "5." and ".5" are read, "."
        // alone gives 0.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        std::size_t k = j;
        while (k < t.size() && isDigit(t[k])) ++k;
        // An exponent without digits stays out of the number: "2e+" reads as 2.
        if (k > j) i = k;
    }
    double v = 0;
    auto res = std::from_chars(t.data(), t.data() + i, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero, as strtod would.
        auto e = t.substr(0, i).find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < i && t[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc()) {
        return 0;
    }
    return negative ? -v : v;
}

bool TextValue::boolValue(std::string_view text) {
    auto t = skipSpace(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] == '0') ++i;
    if (i >= t.size()) return false;
    char c = t[i];
    // The first character after the sign and zeros decides: "007" is true by its 7, while "0.5"
    // stops at the point and is false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace platform
