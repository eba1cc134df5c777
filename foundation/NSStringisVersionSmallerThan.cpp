/*
 * Orders two dotted version texts from left to right: the first differing part decides, and equal
 * leading parts leave the answer to the last.
 */
#include "foundation/NSStringisVersionSmallerThan.h"

#include "platform/Strings.h"
#include "platform/TextValue.h"

namespace NSStringisVersionSmallerThan {

namespace {
// The last part's value: the number before the first "-", less 0.5 when there is a "-".
float lastPartValue(std::string_view part) {
    // Without a dash, find gives npos and substr keeps the whole part. "3-beta" becomes 3 - 0.5 =
    // 2.5, which sorts between 2 and 3.
    std::size_t dash = part.find('-');
    float v = platform::TextValue::floatValue(part.substr(0, dash));
    if (dash != std::string_view::npos) v -= 0.5f;
    return v;
}
}  // namespace

bool isVersionSmallerThan(std::string_view text, std::string_view other) {
    auto a = platform::Strings::split(text, ".");
    auto b = platform::Strings::split(other, ".");
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        auto x = platform::TextValue::intValue(a[i]);
        auto y = platform::TextValue::intValue(b[i]);
        if (x != y) return x < y;
    }
    return lastPartValue(a.back()) < lastPartValue(b.back());
}

}  // namespace NSStringisVersionSmallerThan
