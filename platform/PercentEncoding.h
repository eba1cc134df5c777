#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Percent-escapes in URL texts (upper-case hexadecimal, as the phone writes them).
class PercentEncoding {
public:
    // Escapes every byte except ASCII letters, digits and the characters in `keep`.
    static std::string escape(std::string_view bytes, std::string_view keep = "-._~");
    // Replaces every escape by its byte; nothing when an escape is not "%" and two hex digits.
    // The result is bytes: callers check that it is the text they expect.
    static std::optional<std::string> unescapeBytes(std::string_view text);
};

}  // namespace platform
