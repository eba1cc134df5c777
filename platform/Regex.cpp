#include "platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {
// Compiled patterns are kept: the app checks the same few patterns over and over.
// A compiled pattern is safe to share; each match makes its own matcher.
std::shared_ptr<const icu::RegexPattern> compiled(const std::string& pattern) {
    static std::mutex m;
    static std::map<std::string, std::shared_ptr<const icu::RegexPattern>> cache;
    std::lock_guard lock(m);
    auto it = cache.find(pattern);
    if (it != cache.end()) return it->second;
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe;
    std::shared_ptr<const icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, pe, st));
    if (U_FAILURE(st)) p.reset();
    if (cache.size() < 256) cache.emplace(pattern, p);
    return p;
}
}  // namespace

std::optional<bool> Regex::matchesWhole(const std::string& pattern, std::string_view text) {
    auto p = compiled(pattern);
    if (!p) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(input, st));
    if (U_FAILURE(st) || !m) return std::nullopt;
    bool ok = m->matches(st);
    if (U_FAILURE(st)) return std::nullopt;
    return ok;
}

bool Regex::isValidPattern(const std::string& pattern) { return compiled(pattern) != nullptr; }

}  // namespace platform
