/*
 * Splits a URL into scheme, host and query pairs by cutting at delimiters first and undoing
 * escapes afterwards. That order lets an escaped "&" or "=" stay part of a name or value. The path
 * after the host is dropped.
 */
#include "platform/services/CallbackUrl.h"

#include <cctype>

#include "platform/PercentEncoding.h"

namespace platform {

namespace {
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An escape that does not decode keeps its text as written.
std::string unescape(const std::string& s) { return PercentEncoding::unescapeBytes(s).value_or(s); }
}  // namespace

std::optional<CallbackUrl> CallbackUrl::parse(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    CallbackUrl out;
    out.scheme_ = lower(url.substr(0, colon));
    std::string rest = url.substr(colon + 1);
    // The fragment goes before the query is looked for, so a "?" behind the "#" starts no query.
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    std::string query;
    if (const auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.erase(q);
    }
    if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
    out.host_ = unescape(rest.substr(0, rest.find('/')));
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        const auto amp = query.find('&', start);
        const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            const std::string name = unescape(pair.substr(0, eq));
            // A name without "=" gets an empty value, and a repeated name keeps its last one:
            // "a=1&a=2&b" gives a = "2" and b = "".
            out.query_[name] = eq == std::string::npos ? std::string() : unescape(pair.substr(eq + 1));
        }
        if (amp == std::string::npos) break;
        // A trailing "&" leaves an empty pair, which the test above skips.
        start = amp + 1;
    }
    return out;
}

std::optional<std::string> CallbackUrl::value(const std::string& name) const {
    auto it = query_.find(name);
    if (it == query_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
