#pragma once
#include <map>
#include <optional>
#include <string>

namespace platform {

// A URL another app opened this app with ("wx0123...://pay/?ret=0&token=abc"): its scheme in
// lower case, its host (the action) and its query pairs, percent-escapes undone. What the
// share stand-ins read from the callback URLs their services send back.
class CallbackUrl {
public:
    // Nothing when the text has no "scheme:" in front.
    static std::optional<CallbackUrl> parse(const std::string& url);

    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    const std::map<std::string, std::string>& query() const { return query_; }
    std::optional<std::string> value(const std::string& name) const;

private:
    std::string scheme_;
    std::string host_;
    std::map<std::string, std::string> query_;
};

}  // namespace platform
