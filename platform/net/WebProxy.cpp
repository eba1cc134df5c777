/*
 * Runs a small HTTP proxy on a loopback port, with one io_context served by one thread. Each
 * accepted connection becomes a Session, which reads one request head, has the network map choose
 * the real endpoint, connects there and then leaves the copying to two Pipe objects, one for each
 * direction. Failures before that point are answered with a page of the proxy's own. Sessions and
 * pipes have no owner: the handlers of their pending operations hold them, so they end when
 * nothing is pending. Stopping goes in a fixed order: halt the context, join the thread, destroy
 * the network.
 */
#include "platform/net/WebProxy.h"

#include <array>
#include <asio.hpp>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/NeverDestroyed.h"
#include "platform/Shutdown.h"
#include "platform/Threads.h"
#include "platform/net/NetworkMap.h"

namespace platform {

namespace {

using asio::ip::tcp;

// Upper limit for a request head. When the blank line has not come within it, the read fails and
// the session ends without an answer.
constexpr std::size_t kMaxHead = 64 * 1024;

// For text placed between tags. A host such as "a<b" comes from the request, so it has to become
// "a&lt;b" before it stands in a page.
std::string htmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 would be where char is signed.
std::string lowerCopy(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Copies one direction of a connection until either side closes; then closes both.
class Pipe : public std::enable_shared_from_this<Pipe> {
public:
    // The sockets are shared because the opposite Pipe uses the same two with the roles swapped.
    Pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) : from_(std::move(from)), to_(std::move(to)) {}
    void start() { read(); }

private:
    // Reading and writing take turns on the one buffer: the next read starts only after the whole
    // block has been written, so no bytes are overwritten while still being sent, and a slow
    // receiver holds back the sender.
    void read() {
        auto self = shared_from_this();
        from_->async_read_some(asio::buffer(buffer_), [self](const asio::error_code& ec, std::size_t n) {
            if (ec) return self->close();
            asio::async_write(*self->to_, asio::buffer(self->buffer_.data(), n),
                              [self](const asio::error_code& wec, std::size_t) {
                                  if (wec) return self->close();
                                  self->read();
                              });
        });
    }
    // Ends this direction alone. The receiver sees the end of the data, while the opposite Pipe
    // can still deliver the rest of a reply. The sockets themselves close when the last shared
    // pointer to them goes.
    void close() {
        asio::error_code ignored;
        from_->shutdown(tcp::socket::shutdown_receive, ignored);
        to_->shutdown(tcp::socket::shutdown_send, ignored);
    }
    std::shared_ptr<tcp::socket> from_, to_;
    std::array<char, 16 * 1024> buffer_{};
};

// One client connection: reads the request head, then tunnels or forwards.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(asio::io_context& io, tcp::socket socket)
        : io_(io), client_(std::make_shared<tcp::socket>(std::move(socket))), upstream_(std::make_shared<tcp::socket>(io)) {}

    void start() { readHead(); }

private:
    // On success n counts the bytes up to and including the blank line, but head_ may already hold
    // more, such as the start of a request body. On an error nothing new is started, so the
    // session is released and its sockets close.
    void readHead() {
        auto self = shared_from_this();
        asio::async_read_until(*client_, asio::dynamic_buffer(head_, kMaxHead), "\r\n\r\n",
                               [self](const asio::error_code& ec, std::size_t n) {
                                   if (ec) return;
                                   self->onHead(n);
                               });
    }

    void onHead(std::size_t headLength) {
        std::string rest = head_.substr(headLength);
        std::string head = head_.substr(0, headLength);
        std::size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        // The first and the last space bound the target, so one that itself contains spaces stays
        // whole. With a single space both searches find the same place and the line is refused.
        std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        if (sp1 == std::string::npos || sp2 == sp1) return answer(400, "Bad request", "The request could not be read.");
        std::string method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                    version = line.substr(sp2 + 1);
        if (method == "CONNECT") {
            // The last colon separates the port: "[::1]:8443" gives host "[::1]" and port 8443,
            // and the brackets are then taken off because the resolver wants the bare address. A
            // target without a colon gets port 443.
            std::size_t colon = target.rfind(':');
            std::string host = target.substr(0, colon);
            int port = colon == std::string::npos ? 443 : std::atoi(target.c_str() + colon + 1);
            if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
            return connect(host, port, [self = shared_from_this()] {
                // The client must have the 200 line before any tunnelled byte, so copying starts
                // from the completion of this write.
                self->send("HTTP/1.1 200 Connection Established\r\n\r\n", [self] { self->splice(""); });
            });
        }
        auto parts = parseUrl(target);
        if (!parts || parts->scheme != "http")
            return answer(400, "Bad request", "Only http addresses are forwarded: " + target);
        std::string path = target.substr(parts->authorityEnd);
        if (path.empty() || path.front() != '/') path = "/" + path;
        // The origin server sees an ordinary request for one exchange.
        std::string out = method + " " + path + " " + version + "\r\n";
        // Starts at the first header, just after the request line. The head ends in an empty line,
        // where end equals pos and the loop stops.
        std::size_t pos = lineEnd + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            if (end == std::string::npos || end == pos) break;
            std::string header = head.substr(pos, end - pos);
            std::string name = lowerCopy(header.substr(0, header.find(':')));
            // These headers concern the link between client and proxy. They are left out so that
            // they can't contradict the "Connection: close" added below; all others pass unchanged
            // and in order.
            if (name != "proxy-connection" && name != "connection" && name != "keep-alive") out += header + "\r\n";
            pos = end + 2;
        }
        // With this the server ends the connection after its reply. That matters because later
        // bytes from the client are copied without being parsed, so a second request for another
        // host would otherwise reach this server.
        out += "Connection: close\r\n\r\n";
        // The bytes that arrived behind the head go out directly after it; the pipes carry
        // whatever part of the body is still to come.
        connect(parts->host, parts->port, [self = shared_from_this(), out, rest] {
            self->sendUpstream(out + rest, [self] { self->splice(""); });
        });
    }

    // Runs then only once upstream_ is connected; every failure ends in an answer to the client.
    // The map's endpoint is used for the connection, while the messages name the host and port
    // that the client asked for.
    void connect(const std::string& host, int port, std::function<void()> then) {
        // The guard's decision comes before any name lookup, so a refused host causes no network
        // traffic from here.
        auto target = NetworkMap::shared().connectTarget(host, port, "the web page");
        if (target.error) {
            return answer(403, "Refused by the loopback guard",
                          WebProxy::refusalPage(host, port, target.error->description), true);
        }
        auto self = shared_from_this();
        // The handler holds the resolver, since destroying it would cancel the lookup.
        auto resolver = std::make_shared<tcp::resolver>(io_);
        resolver->async_resolve(target.endpoint.host, std::to_string(target.endpoint.port),
                                [self, resolver, host, port, then](const asio::error_code& ec, tcp::resolver::results_type r) {
                                    if (ec)
                                        return self->answer(502, "Cannot connect", "The address " + host + " could not be found.",
                                                            false, "-1003");
                                    // Tries the resolved addresses in turn and fails only if none
                                    // accepts.
                                    asio::async_connect(*self->upstream_, r,
                                                        [self, host, port, then](const asio::error_code& cec, const tcp::endpoint&) {
                                                            if (cec)
                                                                return self->answer(502, "Cannot connect",
                                                                                    "No server answers at " + host + ":" +
                                                                                        std::to_string(port) + ".",
                                                                                    false, "-1004");
                                                            then();
                                                        });
                                });
    }

    // Asio's buffer only points to the bytes, so the handler holds the copy until the write is
    // done. If the write fails, then is not called and the session ends with its last reference.
    void send(const std::string& text, std::function<void()> then) {
        auto data = std::make_shared<std::string>(text);
        auto self = shared_from_this();
        asio::async_write(*client_, asio::buffer(*data), [self, data, then](const asio::error_code& ec, std::size_t) {
            if (!ec) then();
        });
    }

    void sendUpstream(const std::string& text, std::function<void()> then) {
        auto data = std::make_shared<std::string>(text);
        auto self = shared_from_this();
        asio::async_write(*upstream_, asio::buffer(*data), [self, data, then](const asio::error_code& ec, std::size_t) {
            if (!ec) then();
        });
    }

    // From here the session is no longer needed: the pipes share the sockets and live on by
    // themselves.
    void splice(const std::string&) {
        std::make_shared<Pipe>(client_, upstream_)->start();
        std::make_shared<Pipe>(upstream_, client_)->start();
    }

    // An answer of the proxy's own; the body is HTML when html is set, else a short page. A
    // failed connect carries its web error code in WebProxy::kErrorHeader.
    void answer(int status, const std::string& reason, const std::string& text, bool html = false,
                const std::string& errorCode = "") {
        // With html set the text goes out as it is, so the caller must have escaped it. Otherwise
        // it is escaped here.
        std::string body = html ? text
                                : "<!DOCTYPE html><html><head><title>" + htmlEscape(reason) + "</title></head><body><h1>" +
                                      htmlEscape(reason) + "</h1><p>" + htmlEscape(text) + "</p></body></html>";
        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                          "\r\nContent-Type: text/html; charset=UTF-8\r\nCache-Control: no-store\r\n" +
                          (errorCode.empty() ? "" : std::string(WebProxy::kErrorHeader) + ": " + errorCode + "\r\n") +
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        auto self = shared_from_this();
        // Shuts down after the write has completed, so that the page is not cut short.
        send(out, [self] {
            asio::error_code ignored;
            self->client_->shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    asio::io_context& io_;
    std::shared_ptr<tcp::socket> client_, upstream_;
    // Filled by the asynchronous read through a buffer that refers to it, so it must live as long
    // as the session.
    std::string head_;
};

}  // namespace

struct WebProxy::Impl {
    // The sessions' context: its end (in stop()) also ends the thread its name resolver runs.
    struct Network {
        asio::io_context io;
        // Declared after io and so destroyed before it, as a socket object must not outlive its
        // context.
        tcp::acceptor acceptor{io};

        void accept() {
            // Each completed accept starts the next one. A failed accept costs just that
            // connection, not the whole loop.
            acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
                if (!ec) std::make_shared<Session>(io, std::move(socket))->start();
                if (acceptor.is_open()) accept();
            });
        }
    };
    // Null once stopped; stop() uses that to recognize a later call.
    std::unique_ptr<Network> net = std::make_unique<Network>();
    int port = 0;
    std::mutex stopMutex;  // the orderly end and a test process's exit may both stop it
    std::thread thread;
};

WebProxy::WebProxy() : impl_(std::make_unique<Impl>()) {
    auto& net = *impl_->net;
    asio::error_code ec;
    // Port 0 lets the system pick a free port, which is read back after listening has begun.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    net.acceptor.open(ep.protocol(), ec);
    if (!ec) net.acceptor.bind(ep, ec);
    if (!ec) net.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        Log::write("Web proxy: cannot listen on loopback: " + ec.message());
        // No thread has been started here and port stays 0; stop() copes with that by testing
        // joinable().
        return;
    }
    impl_->port = net.acceptor.local_endpoint().port();
    // The first accept is queued before the thread exists. Afterwards the handlers run on that
    // thread alone, which is why sessions and pipes need no locks.
    net.accept();
    impl_->thread = std::thread([&net] {
        nameThisThread("web proxy");
        // Keeps run() from returning while no work is pending; only io.stop() ends it.
        auto guard = asio::make_work_guard(net.io);
        net.io.run();
    });
}

WebProxy::~WebProxy() { stop(); }

WebProxy& WebProxy::shared() {
    // Lives to the end of the process: the engine may use it until then. Made by the engine
    // before the engine registers its own end, so at the orderly end it stops after the engine.
    // A process without that end (a test) stops it when it exits, before its other objects go.
    static WebProxy& proxy = neverDestroyed([] {
        auto* p = new WebProxy();
        Shutdown::atShutdown("web proxy", [p] { p->stop(); });
        // This handler can't capture p, so it goes through shared(). If the orderly end has
        // already stopped the proxy, the second stop finds net null and returns.
        std::atexit([] { WebProxy::shared().stop(); });
        return p;
    });
    return proxy;
}

void WebProxy::stop() {
    // Held through the join, so that a second caller returns only when the proxy has really
    // stopped.
    std::lock_guard lock(impl_->stopMutex);
    if (!impl_->net) return;
    impl_->net->io.stop();
    // The join must come before the reset, because the thread works on the context until run()
    // returns.
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->net.reset();  // the sessions left go here, on the stopping thread
}

int WebProxy::port() const { return impl_->port; }

std::string WebProxy::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Host and reason are escaped here, so callers pass plain text and can send the result on as
// finished HTML.
std::string WebProxy::refusalPage(const std::string& host, int port, const std::string& reason) {
    return "<!DOCTYPE html><html><head><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>Address refused</title></head><body style=\"font-family:sans-serif;margin:16px\">"
           "<h1>Address refused</h1><p>The page at <b>" +
           htmlEscape(host) + ":" + std::to_string(port) +
           "</b> was not loaded: this app reaches only loopback addresses.</p><p>" + htmlEscape(reason) +
           "</p></body></html>";
}

}  // namespace platform
