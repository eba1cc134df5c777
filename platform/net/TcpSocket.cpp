/*
 * Runs a TCP connection with asynchronous operations on the main loop's io_context and reports
 * through callbacks. The state goes from Idle through Connecting to Connected and ends in Closed,
 * and a closed socket is not reused. Writes queue up and go out one at a time in order; a read
 * request is answered once with whatever has arrived, and the next socket read waits for the next
 * request. Handlers hold weak references and check the state again, since a callback or a
 * disconnect may have changed it.
 */
#include "platform/net/TcpSocket.h"

#include <array>
#include <deque>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "platform/RunLoop.h"
#include "platform/net/NetworkMap.h"

namespace platform {

struct TcpSocket::Impl {
    enum class State { Idle, Connecting, Connected, Closed };

    explicit Impl(asio::io_context& io) : socket(io), resolver(io) {}

    // Weak, so a pending operation does not keep the socket alive; handlers that find it gone just
    // return.
    std::weak_ptr<TcpSocket> self;
    asio::ip::tcp::socket socket;
    asio::ip::tcp::resolver resolver;
    Callbacks cb;
    State state = State::Idle;
    RunLoop* loop = nullptr;
    RunLoop::TimerId connectTimer = 0;
    // The front entry's bytes are in use by the running write, so it stays in place until that
    // write completes. Appending to a deque does not move it.
    std::deque<std::pair<Data, long>> writes;
    bool writing = false;
    bool readPending = false;
    long readTag = 0;
    // Tells a socket read in progress from readPending, a caller's request not yet answered. Both
    // are needed so that two reads never share the chunk buffer.
    bool reading = false;
    Data received;  // arrived, not yet handed out
    std::array<std::uint8_t, 16384> chunk{};
    std::string host;
    int port = 0;

    void cancelTimer() {
        if (connectTimer && loop) loop->cancel(connectTimer);
        connectTimer = 0;
    }

    // Errors are ignored because shutting down a socket that never connected fails. Closing also
    // cancels the running operations, whose handlers still run later.
    void closeSocket() {
        std::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        resolver.cancel();
        cancelTimer();
        writes.clear();
    }

    // The connection ended on its own (peer close, error, time-out).
    void fail(const Error& error) {
        if (state == State::Closed) return;
        // A callback may release the last outside reference; without this one the object would be
        // destroyed in the middle of the function.
        auto keep = self.lock();
        // Set before the callbacks, so that a disconnect or write from inside them does nothing.
        state = State::Closed;
        closeSocket();
        Data unread = std::move(received);
        received.clear();
        readPending = false;
        if (cb.willDisconnect) cb.willDisconnect(error, unread);
        if (cb.didDisconnect) cb.didDisconnect();
    }

    void connected() {
        cancelTimer();
        state = State::Connected;
        auto keep = self.lock();
        if (cb.didConnect) cb.didConnect();
        // The callback may have disconnected, or already started a write or read itself. What was
        // requested while connecting starts here.
        if (state == State::Connected) {
            if (!writing && !writes.empty()) writeNext();
            if (readPending && !reading) startReading();
        }
    }

    void startConnect(const asio::ip::tcp::endpoint& ep) {
        socket.async_connect(ep, [weak = self](const std::error_code& ec) {
            auto s = weak.lock();
            if (!s) return;
            Impl& d = *s->impl_;
            // A time-out or disconnect may have closed the socket before this handler ran.
            if (d.state != State::Connecting) return;
            if (ec) {
                d.fail(netError(kNetErrorCannotConnect, "Cannot connect to " + d.host + ":" +
                                                            std::to_string(d.port) + ": " + ec.message()));
                return;
            }
            d.connected();
        });
    }

    void startReading() {
        reading = true;
        socket.async_read_some(asio::buffer(chunk), [weak = self](const std::error_code& ec, std::size_t n) {
            auto s = weak.lock();
            if (!s) return;
            s->impl_->reading = false;
            s->impl_->handleRead(ec, n);
        });
    }

    void handleRead(std::error_code ec, std::size_t n) {
        if (state != State::Connected) return;
        // Bytes are stored before the error is looked at, so those that came just before a close
        // are not lost.
        received.insert(received.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
        if (!ec) {
            // Take whatever else is waiting, so a close that came with the data is seen with it.
            std::error_code nb;
            // Without non-blocking mode, read_some would stall the main loop once the waiting data
            // ran out.
            socket.non_blocking(true, nb);
            for (;;) {
                std::error_code rec;
                std::size_t more = socket.read_some(asio::buffer(chunk), rec);
                received.insert(received.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(more));
                if (rec == asio::error::would_block || rec == asio::error::try_again) break;
                if (rec) {
                    ec = rec;
                    break;
                }
                // Checked after each chunk, so the buffer can pass 1 MiB by part of a chunk. The
                // limit keeps a fast sender from holding the loop.
                if (received.size() > (1u << 20)) break;  // leave the rest for the next read
            }
            socket.non_blocking(false, nb);
        }
        // On an error the stored bytes go to willDisconnect as unread data, not to didRead.
        if (ec) {
            if (ec == asio::error::eof)
                fail(netError(kNetErrorClosed, "Socket closed by remote peer"));
            else if (ec != asio::error::operation_aborted)
                fail(netError(kNetErrorTransport, "Read error: " + ec.message()));
            return;
        }
        deliver();
    }

    void deliver() {
        if (!readPending || received.empty() || state != State::Connected) return;
        // Cleared before the callback, so that didRead can ask for the next read.
        readPending = false;
        Data d = std::move(received);
        received.clear();
        auto keep = self.lock();
        if (cb.didRead) cb.didRead(d, readTag);
    }

    // Needs a non-empty queue and no write in progress, since overlapping async_write calls could
    // mix their bytes.
    void writeNext() {
        writing = true;
        asio::async_write(socket, asio::buffer(writes.front().first),
                          [weak = self](const std::error_code& ec, std::size_t) {
                              auto s = weak.lock();
                              if (!s) return;
                              Impl& d = *s->impl_;
                              d.writing = false;
                              if (d.state != State::Connected) return;
                              if (ec) {
                                  d.fail(netError(kNetErrorTransport, "Write error: " + ec.message()));
                                  return;
                              }
                              long tag = d.writes.front().second;
                              d.writes.pop_front();
                              if (d.cb.didWrite) d.cb.didWrite(tag);
                              // didWrite may have queued data and started the next write already,
                              // hence the second look at the flag.
                              if (d.state == State::Connected && !d.writing && !d.writes.empty()) d.writeNext();
                          });
    }
};

std::shared_ptr<TcpSocket> TcpSocket::create(Callbacks callbacks) {
    std::shared_ptr<TcpSocket> s(new TcpSocket(std::move(callbacks)));
    // Cannot be done in the constructor, where no shared_ptr exists yet. Handlers lock this
    // reference, so without it they would all return early.
    s->impl_->self = s;
    return s;
}

TcpSocket::TcpSocket(Callbacks callbacks) : impl_(std::make_unique<Impl>(RunLoop::main().io())) {
    impl_->cb = std::move(callbacks);
    impl_->loop = &RunLoop::main();
}

TcpSocket::~TcpSocket() {
    impl_->cb = {};
    impl_->closeSocket();
}

// The returned error covers immediate refusals only; later failures arrive through willDisconnect
// and didDisconnect. After a guard refusal the state is still Idle, so connect may be called
// again.
std::optional<Error> TcpSocket::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    if (impl_->state != Impl::State::Idle)
        return netError(kNetErrorCannotConnect, "The socket is already connected or connecting");
    auto target = NetworkMap::shared().connectTarget(host, port, "socket");
    if (target.error) return target.error;
    const std::string& h = target.endpoint.host;
    impl_->host = h;
    impl_->port = target.endpoint.port;
    std::error_code ec;
    // An error here means the text is not a numeric address, which selects the resolver below.
    // "localhost" is replaced so that it skips the resolver.
    asio::ip::address addr = asio::ip::make_address(h == "localhost" ? std::string("127.0.0.1") : h, ec);
    impl_->state = Impl::State::Connecting;
    // One timer covers both resolving the name and connecting.
    impl_->connectTimer = impl_->loop->postAfter(timeout, [weak = impl_->self, timeout] {
        auto s = weak.lock();
        if (!s || s->impl_->state != Impl::State::Connecting) return;
        s->impl_->connectTimer = 0;
        s->impl_->fail(netError(kNetErrorTimedOut, "Connecting to " + s->impl_->host + ":" +
                                                       std::to_string(s->impl_->port) + " timed out after " +
                                                       std::to_string(timeout.count()) + " ms"));
    });
    if (!ec) {
        impl_->startConnect(asio::ip::tcp::endpoint(addr, std::uint16_t(impl_->port)));
        return std::nullopt;
    }
    // A name: resolved first (never under the loopback guard, which refuses names above).
    impl_->resolver.async_resolve(
        h, std::to_string(impl_->port),
        [weak = impl_->self](const std::error_code& rec, asio::ip::tcp::resolver::results_type results) {
            auto s = weak.lock();
            if (!s || s->impl_->state != Impl::State::Connecting) return;
            if (rec || results.empty()) {
                s->impl_->fail(netError(kNetErrorCannotConnect, "Cannot resolve " + s->impl_->host));
                return;
            }
            s->impl_->startConnect(*results.begin());
        });
    return std::nullopt;
}

// Data written while connecting is queued until the connection is up; when idle or closed it is
// dropped without a report.
void TcpSocket::write(Data data, long tag) {
    auto st = impl_->state;
    if (st != Impl::State::Connecting && st != Impl::State::Connected) return;
    impl_->writes.emplace_back(std::move(data), tag);
    if (st == Impl::State::Connected && !impl_->writing) impl_->writeNext();
}

// Holds one request: a second read before data arrives replaces the first one's tag.
void TcpSocket::read(long tag) {
    impl_->readPending = true;
    impl_->readTag = tag;
    if (impl_->state != Impl::State::Connected) return;
    if (!impl_->received.empty()) {
        // Posted rather than called, so didRead does not run inside the caller's read.
        RunLoop::main().post([weak = impl_->self] {
            if (auto s = weak.lock()) s->impl_->deliver();
        });
    } else if (!impl_->reading) {
        impl_->startReading();
    }
}

// Ends with didDisconnect alone, posted so that it comes after this call returns. Unread bytes and
// queued writes are discarded, and a repeated call does nothing.
void TcpSocket::disconnect() {
    auto st = impl_->state;
    if (st != Impl::State::Connecting && st != Impl::State::Connected) return;
    impl_->state = Impl::State::Closed;
    impl_->closeSocket();
    impl_->received.clear();
    impl_->readPending = false;
    impl_->loop->post([weak = impl_->self] {
        auto s = weak.lock();
        if (s && s->impl_->cb.didDisconnect) s->impl_->cb.didDisconnect();
    });
}

void TcpSocket::setCallbacks(Callbacks callbacks) { impl_->cb = std::move(callbacks); }

bool TcpSocket::isConnected() const { return impl_->state == Impl::State::Connected && impl_->socket.is_open(); }
// A connecting socket is neither connected nor disconnected.
bool TcpSocket::isDisconnected() const {
    return impl_->state == Impl::State::Idle || impl_->state == Impl::State::Closed;
}
// The mapped host actually connected to, which may differ from the one passed to connect.
std::string TcpSocket::connectedHost() const { return impl_->host; }
int TcpSocket::connectedPort() const { return impl_->port; }

}  // namespace platform
