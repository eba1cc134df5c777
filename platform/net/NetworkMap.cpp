/*
 * Redirects connections to other endpoints and refuses targets outside loopback when the guard is
 * on. Mapping text is split into from=to pairs, parsed into endpoints and kept in a list under a
 * mutex. connectTarget and mapUrl look a host and port up in that list and then hand the resulting
 * endpoint, mapped or not, to the guard, so it is the real target that gets judged. The guard's
 * setting lives apart from the map in a process-wide atomic that falls back to the environment.
 */
#include "platform/net/NetworkMap.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/Log.h"
#include "platform/NeverDestroyed.h"
#include "platform/SharedState.h"

namespace platform {

Error netError(int code, std::string description) { return Error{kNetErrorDomain, code, std::move(description)}; }

namespace {

// Bytes pass through unsigned char because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// 0 stands for a scheme without a known port; mapUrl turns it into a bad-URL error.
int defaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "rtsp") return 554;
    if (scheme == "rtsps") return 322;
    if (scheme == "ftp") return 21;
    return 0;
}

// The whole text must be a number: "80a" stops from_chars early and is refused. Port 0 passes
// here, and the callers decide about it.
std::optional<int> parsePort(std::string_view s) {
    int v = 0;
    if (s.empty() || s.size() > 5) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0 || v > 65535) return std::nullopt;
    return v;
}

// "host:port" or "[v6]:port".
std::optional<Endpoint> parseEndpoint(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string_view host, port;
    if (!s.empty() && s.front() == '[') {
        auto close = s.find(']');
        // In "[::1]:80" the bracket closes at index 4, so the host is the 3 characters from index
        // 1 and the port starts at index 6.
        if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return std::nullopt;
        host = s.substr(1, close - 1);
        port = s.substr(close + 2);
    } else {
        auto colon = s.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = s.substr(0, colon);
        port = s.substr(colon + 1);
    }
    auto p = parsePort(port);
    if (host.empty() || !p || *p == 0) return std::nullopt;
    return Endpoint{lower(host), *p};
}

// A colon in a host marks an IPv6 address, which needs brackets or its own colons would run into
// the port's.
std::string hostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::atomic<int>& loopbackSetting() {
    static std::atomic<int> v{-1};  // -1: from the environment
    return v;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view url) {
    auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(url.substr(0, sep));
    std::size_t begin = sep + 3;
    std::size_t end = url.find_first_of("/?#", begin);
    if (end == std::string_view::npos) end = url.size();
    std::string_view authority = url.substr(begin, end - begin);
    // User info stays outside the authority range, so replacing the range keeps it in the URL.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        begin += at + 1;
        authority = url.substr(begin, end - begin);
    }
    parts.authorityBegin = begin;
    parts.authorityEnd = end;
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            port = authority.substr(close + 2);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    parts.host = lower(host);
    // "host" and "host:" both end up here without a port and take the scheme's default.
    if (!port.empty()) {
        auto p = parsePort(port);
        if (!p) return std::nullopt;
        parts.port = *p;
    } else {
        parts.port = defaultPort(parts.scheme);
    }
    return parts;
}

namespace {

void readEnvironment(NetworkMap& map) {
    if (const char* env = std::getenv("DASHCAM_CONNECT_TO"); env && *env) {
        if (!map.parse(env)) Log::write("network map: malformed entries in DASHCAM_CONNECT_TO ignored");
    }
}

}  // namespace

NetworkMap& NetworkMap::shared() {
    // Never replaced nor destroyed: the HTTP client's worker and the web proxy's thread hold the
    // shared map while they connect. A reset reads it again in place.
    static NetworkMap& map = neverDestroyed([] {
        auto* m = new NetworkMap();
        readEnvironment(*m);
        // resetShared calls shared() again, so this callback must not run before the initializer
        // has returned.
        SharedState::enlist(m, [] { NetworkMap::resetShared(); });
        return m;
    });
    return map;
}

// Refills the same object, so references already handed out stay valid. Entries added by code are
// lost.
void NetworkMap::resetShared() {
    auto& map = shared();
    map.clear();
    readEnvironment(map);
}

// Works entry by entry: "a:1=b:2,bad" adds the first pair and returns false. The lock is taken
// inside add, not here, because the mutex is not recursive.
bool NetworkMap::parse(std::string_view mapping) {
    bool ok = true;
    while (!mapping.empty()) {
        auto comma = mapping.find(',');
        std::string_view entry = mapping.substr(0, comma);
        mapping = comma == std::string_view::npos ? std::string_view{} : mapping.substr(comma + 1);
        // Blank entries, as left by a doubled comma, do not count as malformed.
        if (entry.find_first_not_of(' ') == std::string_view::npos) continue;
        auto eq = entry.find('=');
        std::optional<Endpoint> from, to;
        if (eq != std::string_view::npos) {
            from = parseEndpoint(entry.substr(0, eq));
            to = parseEndpoint(entry.substr(eq + 1));
        }
        if (!from || !to) {
            ok = false;
            continue;
        }
        add(*from, *to);
    }
    return ok;
}

// Keeps one entry per source: adding a source again replaces its target in place. Keys are stored
// in lower case, which lookup relies on.
void NetworkMap::add(const Endpoint& from, const Endpoint& to) {
    std::lock_guard lock(mutex_);
    Endpoint key{lower(from.host), from.port};
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = to;
            return;
        }
    }
    entries_.emplace_back(key, to);
}

void NetworkMap::remove(const Endpoint& from) {
    std::lock_guard lock(mutex_);
    Endpoint key{lower(from.host), from.port};
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
}

void NetworkMap::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::vector<std::pair<Endpoint, Endpoint>> NetworkMap::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

// Returns a copy, so the result stays valid after the lock is released and the list changes.
std::optional<Endpoint> NetworkMap::lookup(const std::string& host, int port) const {
    std::lock_guard lock(mutex_);
    std::string h = lower(host);
    // Keys parsed from text hold IPv6 hosts without brackets, so a bracketed host is stripped
    // before comparing.
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    for (const auto& e : entries_)
        if (e.first.host == h && e.first.port == port) return e.second;
    return std::nullopt;
}

// Follows one step only: with a:1=b:2 and b:2=c:3, a:1 resolves to b:2. An unmapped host comes
// back exactly as given.
Endpoint NetworkMap::resolve(const std::string& host, int port) const {
    if (auto m = lookup(host, port)) return *m;
    return Endpoint{host, port};
}

std::vector<std::string> NetworkMap::curlConnectTo() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [from, to] : entries_)
        out.push_back(hostForUrl(from.host) + ":" + std::to_string(from.port) + ":" + hostForUrl(to.host) + ":" +
                      std::to_string(to.port));
    return out;
}

// A value set in code wins; otherwise the environment is read on each call. Any non-empty text
// except "0" turns the guard on, even "false".
bool NetworkMap::loopbackOnly() {
    int v = loopbackSetting().load();
    if (v >= 0) return v == 1;
    const char* env = std::getenv("DASHCAM_LOOPBACK_ONLY");
    return env && *env && std::string_view(env) != "0";
}

void NetworkMap::setLoopbackOnly(std::optional<bool> on) { loopbackSetting() = on ? int(*on) : -1; }

// Judges the text alone and resolves nothing, so a name other than localhost is refused even if it
// would resolve to 127.0.0.1.
bool NetworkMap::isLoopbackHost(std::string_view host) {
    std::string h = lower(host);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h == "localhost" || h == "localhost.") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
    }
    return false;
}

std::optional<Error> NetworkMap::checkTarget(const Endpoint& target, std::string_view what) {
    if (!loopbackOnly() || isLoopbackHost(target.host)) return std::nullopt;
    std::string text = "Refused to connect " + std::string(what) + " to " + hostForUrl(target.host) + ":" +
                       std::to_string(target.port) +
                       ": only loopback addresses are allowed (DASHCAM_LOOPBACK_ONLY=1); map it with DASHCAM_CONNECT_TO";
    Log::write(text);
    return netError(kNetErrorLoopbackOnly, text);
}

// The endpoint is filled in even when the guard refuses it, so callers must look at the error
// before connecting.
NetworkMap::Target NetworkMap::connectTarget(const std::string& host, int port, std::string_view what) const {
    Target t{resolve(host, port), std::nullopt};
    t.error = checkTarget(t.endpoint, what);
    return t;
}

NetworkMap::MappedUrl NetworkMap::mapUrl(const std::string& url) const {
    MappedUrl out{url, {}, std::nullopt};
    auto parts = parseUrl(url);
    if (!parts || parts->port == 0) {
        out.error = netError(kNetErrorBadUrl, "Not a URL with a host and port: " + url);
        return out;
    }
    auto mapped = lookup(parts->host, parts->port);
    out.endpoint = mapped ? *mapped : Endpoint{parts->host, parts->port};
    if (mapped) {
        out.url = url.substr(0, parts->authorityBegin) + hostForUrl(mapped->host) + ":" +
                  std::to_string(mapped->port) + url.substr(parts->authorityEnd);
    }
    out.error = checkTarget(out.endpoint, parts->scheme);
    return out;
}

}  // namespace platform
