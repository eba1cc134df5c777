#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Percent-escapes in URL texts (upper-case hexadecimal, as the phone writes them): the one
// encoder for URLs, paths, query values and callback addresses.
class PercentEncoding {
public:
    // Escapes every byte except ASCII letters, digits and the characters in `keep`.
    static std::string escape(std::string_view bytes, std::string_view keep = "-._~");
    // For a whole URL or a path: keeps the URL's reserved characters (":/?#[]@!$&'()*+,;=")
    // and the unreserved ones, and escapes what may never stand in a URL (space, non-ASCII,
    // "\", quotes, "%", controls...).
    static std::string escapeUrl(std::string_view text);
    // For one query value: only the unreserved characters (letters, digits, "-._~") stay.
    static std::string escapeQueryValue(std::string_view text) { return escape(text); }
    // "a=1&b=x%20y" from name/value pairs, each escaped as a query value.
    static std::string queryString(const std::vector<std::pair<std::string, std::string>>& params);

    // Replaces every escape by its byte; nothing when an escape is not "%" and two hex digits.
    // The result is bytes: callers check that it is the text they expect.
    static std::optional<std::string> unescapeBytes(std::string_view text);
    // Forgiving: "%41" back to "A", malformed escapes stay as they are. With plusAsSpace, "+"
    // becomes " ".
    static std::string unescape(std::string_view text, bool plusAsSpace = false);
};

}  // namespace platform
