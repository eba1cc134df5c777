#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace platform {

// Error domain and codes of the network layer.
inline constexpr const char* kNetErrorDomain = "platform.net";
enum NetErrorCode {
    kNetErrorBadUrl = 1,
    kNetErrorLoopbackOnly = 2,   // the loopback guard refused a connect
    kNetErrorCannotConnect = 3,
    kNetErrorTimedOut = 4,       // idle or connect time-out
    kNetErrorCancelled = 5,
    kNetErrorBadStatus = 6,      // HTTP status outside 200-299
    kNetErrorBadContentType = 7,
    kNetErrorFile = 8,           // a local file could not be read or written
    kNetErrorTransport = 9,      // any other transfer failure
    kNetErrorClosed = 10,        // the peer closed the connection
    kNetErrorTooLarge = 11,      // a download's body passed its request's maxBodyBytes
};
Error netError(int code, std::string description);

struct Endpoint {
    std::string host;
    int port = 0;
    bool operator==(const Endpoint&) const = default;
};

// The parts of a URL the network layer needs: scheme, host, port (the scheme's default
// when the URL names none) and where the authority sits in the text.
struct UrlParts {
    std::string scheme;
    std::string host;   // without brackets for IPv6
    int port = 0;
    std::size_t authorityBegin = 0, authorityEnd = 0;
};
std::optional<UrlParts> parseUrl(std::string_view url);

// Redirects the app's fixed addresses (the camera at 192.168.1.254, the maker's servers)
// to other endpoints, normally our simulators on loopback. Filled from DASHCAM_CONNECT_TO:
//   "192.168.1.254:80=127.0.0.1:18080,192.168.1.254:3333=127.0.0.1:18333"
// The URLs the app builds stay as they are; only the endpoint that is connected to changes
// (curl's CONNECT_TO for HTTP, the socket's and the RTSP opener's target).
//
// The loopback guard: with DASHCAM_LOOPBACK_ONLY=1, every connect whose (mapped) target is
// not a loopback address fails with a clear error before anything is sent or resolved.
class NetworkMap {
public:
    static NetworkMap& shared();
    // Tests: forget every entry and read DASHCAM_CONNECT_TO again.
    static void resetShared();

    // Adds the entries of a DASHCAM_CONNECT_TO text; false if any entry was malformed
    // (the well-formed ones are kept).
    bool parse(std::string_view mapping);
    void add(const Endpoint& from, const Endpoint& to);
    void remove(const Endpoint& from);
    void clear();
    std::vector<std::pair<Endpoint, Endpoint>> entries() const;

    std::optional<Endpoint> lookup(const std::string& host, int port) const;
    // The endpoint actually connected to for host:port.
    Endpoint resolve(const std::string& host, int port) const;
    // The entries as curl's CONNECT_TO strings ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT").
    std::vector<std::string> curlConnectTo() const;

    // The guard. The setting comes from DASHCAM_LOOPBACK_ONLY unless set here.
    static bool loopbackOnly();
    static void setLoopbackOnly(std::optional<bool> on);
    // 127.0.0.0/8, ::1, an IPv4-mapped loopback address, or "localhost".
    static bool isLoopbackHost(std::string_view host);
    // The guard's verdict on a connect to target (already mapped): an error when refused.
    static std::optional<Error> checkTarget(const Endpoint& target, std::string_view what);

    // Maps host:port and checks the guard in one step.
    struct Target {
        Endpoint endpoint;            // what to connect to
        std::optional<Error> error;   // set when the guard refuses it
    };
    Target connectTarget(const std::string& host, int port, std::string_view what) const;

    // For openers that take a URL (the RTSP player): the URL with its authority replaced by
    // the mapped endpoint, and the guard's verdict. An unparsable URL gives an error.
    struct MappedUrl {
        std::string url;
        Endpoint endpoint;
        std::optional<Error> error;
    };
    MappedUrl mapUrl(const std::string& url) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Endpoint, Endpoint>> entries_;
};

}  // namespace platform
