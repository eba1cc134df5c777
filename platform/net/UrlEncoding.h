#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Percent-encodes UTF-8 text: every byte outside the unreserved set (letters, digits, "-._~")
// and outside `keep` becomes %XX (upper-case hex).
std::string percentEncode(std::string_view text, std::string_view keep = {});
// For a whole URL or a path: keeps the URL's reserved characters (":/?#[]@!$&'()*+,;=")
// and escapes what may never stand in a URL (space, non-ASCII, "\", quotes, "%", controls...).
std::string percentEncodeUrl(std::string_view text);
// For one query value: only the unreserved characters stay.
inline std::string percentEncodeQueryValue(std::string_view text) { return percentEncode(text); }
// "%41" back to "A"; malformed escapes stay as they are. With plusAsSpace, "+" becomes " ".
std::string percentDecode(std::string_view text, bool plusAsSpace = false);
// "a=1&b=x%20y" from name/value pairs, each encoded as a query value.
std::string queryString(const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace platform
