#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Regular expressions in the ICU dialect, the one the phone's predicates and expressions use.
class Regex {
public:
    // Whether the pattern matches the whole text; nothing when the pattern is not valid.
    static std::optional<bool> matchesWhole(const std::string& pattern, std::string_view text);
    static bool isValidPattern(const std::string& pattern);
};

}  // namespace platform
