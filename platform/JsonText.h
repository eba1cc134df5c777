#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// JSON text from outside the app (the maker's server, files it left behind) read into a value.
// Malformed text, and text whose arrays and objects nest deeper than kMaxDepth, read as a
// discarded value (is_discarded()). The bound matters beyond the parse: copying, comparing and
// printing a value recurse once a level, so a hostile answer nested a hundred thousand levels
// deep would overflow the stack of whoever touched it next. No answer of the maker's server
// nests more than a handful of levels. Thread-safe.
class JsonText {
public:
    static constexpr int kMaxDepth = 64;

    enum class Outcome { Parsed, Malformed, TooDeep };

    // The value of text, or a discarded value; outcome (when given) says which and why.
    static nlohmann::json parse(std::string_view text, Outcome* outcome = nullptr);
};

}  // namespace platform
