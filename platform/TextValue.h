#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Numbers and flags read from the start of a text, the way the phone's string class reads
// them: leading white space is skipped, the longest number there is taken, and a text
// without one gives 0 (or false). Trailing characters are ignored.
class TextValue {
public:
    static std::int32_t intValue(std::string_view text);        // saturates at the int range
    static std::int64_t longLongValue(std::string_view text);   // saturates at the 64-bit range
    static double doubleValue(std::string_view text);
    static float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }
    // True for a leading "Y", "y", "T", "t" or a non-zero digit (after blanks, signs and zeros).
    static bool boolValue(std::string_view text);
};

}  // namespace platform
