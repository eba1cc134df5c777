#pragma once
#include <memory>
#include <string>

namespace platform {

// The web engine's way out: a small HTTP proxy on 127.0.0.1 through which the engine loads
// every page. Plain requests ("GET http://host/path") and tunnels ("CONNECT host:443") go to
// the endpoint the network map gives for host:port, so the engine reaches our simulators by
// the app's own host names. With the loopback guard on, a target that is not loopback is
// refused: a plain request gets an error page that says so, a tunnel a 403 answer.
// It runs on a thread of its own from the first call to shared() to the process's orderly end
// (platform::Shutdown).
class WebProxy {
public:
    static WebProxy& shared();

    // The header of the proxy's own answer for a connect that failed: the web error code
    // (-1003 host not found, -1004 no server answers), so the engine's user can report the
    // load as failed instead of showing the answer.
    static constexpr const char* kErrorHeader = "X-Dashcam-Proxy-Error";
    ~WebProxy();

    // The proxy's port on 127.0.0.1; 0 when it could not listen.
    int port() const;
    // "http://127.0.0.1:<port>", as the engine's proxy setting wants it.
    std::string url() const;

    // The page a refused plain request is answered with (its HTML).
    static std::string refusalPage(const std::string& host, int port, const std::string& reason);

private:
    WebProxy();
    // Stops the thread and joins it; later calls do nothing. Thread-safe, not from the proxy's thread.
    void stop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
