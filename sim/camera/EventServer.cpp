/*
 * Runs a TCP server on one background thread and lets other threads steer it. Socket work happens
 * in handlers on that thread; control calls are posted there through Impl::run and waited for, so
 * the acceptor and the connection list need no lock. Incoming bytes go into each connection's
 * pending text, through splitMessages and on to the received list. That list and the two counters
 * are read directly by callers, so the mutex guards them. start() has to come before the control
 * calls, because run does nothing without a thread.
 */
#include "sim/camera/EventServer.h"

#include <netinet/tcp.h>

#include <array>
#include <cctype>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace sim {

namespace {
using asio::ip::tcp;

struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::array<char, 4096> buf{};
    // Bytes left over from the last read because their message was incomplete; the next read is
    // appended here.
    std::string pending;
};
}  // namespace

struct EventServer::Impl {
    asio::io_context io;
    // Keeps io.run() from returning while no work is waiting, as when the port is closed and no
    // app is connected.
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::thread thread;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::string host;
    int port = 0;
    std::list<std::shared_ptr<Connection>> connections;
    bool closeOnAccept = false;
    int accepted = 0;
    mutable std::mutex mutex;  // received, counters read from other threads
    std::vector<ReceivedMessage> received;
    int connectionCountShared = 0;

    // Runs fn on the server's thread and waits for it.
    void run(std::function<void()> fn) {
        // Without a thread nobody would execute the posted work and the wait would not end, so fn
        // is skipped.
        if (!thread.joinable()) return;
        std::promise<void> done;
        // Capturing by reference works because this frame stays blocked until done is set. Must
        // not be called from a handler: the server's thread would then wait for itself.
        asio::post(io, [&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }

    void updateCount() {
        std::lock_guard lock(mutex);
        connectionCountShared = int(connections.size());
    }

    bool listen() {
        std::error_code ec;
        // Kept local until bind and listen have succeeded, so a failure leaves the member acceptor
        // as it was.
        auto a = std::make_unique<tcp::acceptor>(io);
        tcp::endpoint ep(asio::ip::make_address(host, ec), std::uint16_t(port));
        if (ec) return false;
        a->open(ep.protocol(), ec);
        // Allows the port to be bound again while old connections on it are still winding down, as
        // after setRefuse(true) and then setRefuse(false).
        a->set_option(asio::socket_base::reuse_address(true), ec);
        a->bind(ep, ec);
        if (ec) return false;
        a->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) return false;
        // Listening again (after a refusal) binds the same port: written only when it changes,
        // so readers of port() on other threads see no write.
        if (const int bound = a->local_endpoint().port(); bound != port) port = bound;
        acceptor = std::move(a);
        accept();
        return true;
    }

    void accept() {
        // One async_accept takes one connection, so the handler starts the next at its end. An
        // error, such as the one caused by closing the acceptor, ends the chain.
        acceptor->async_accept([this](const std::error_code& ec, tcp::socket s) {
            if (ec) return;  // closed
            {
                // Counted before the mode is checked, so acceptedCount() includes connections that
                // are closed straight away.
                std::lock_guard lock(mutex);
                ++accepted;
            }
            if (closeOnAccept) {
                std::error_code ignored;
                s.shutdown(tcp::socket::shutdown_both, ignored);
                s.close(ignored);
            } else {
                // Turns off Nagle's algorithm, so the separate writes of push() are not held back
                // and merged.
                s.set_option(tcp::no_delay(true));
                auto c = std::make_shared<Connection>(std::move(s));
                connections.push_back(c);
                updateCount();
                read(c);
            }
            // A completed accept may still be queued when setRefuse(true) resets the acceptor, so
            // the pointer can be null here.
            if (acceptor && acceptor->is_open()) accept();
        });
    }

    void read(const std::shared_ptr<Connection>& c) {
        // The handler holds its own shared pointer, which keeps the socket and buf alive for the
        // outstanding read even after the connection has left the list.
        c->socket.async_read_some(asio::buffer(c->buf), [this, c](const std::error_code& ec, std::size_t n) {
            if (ec) {
                remove(c);
                return;
            }
            // TCP keeps no message borders: "02:003:1" yields nothing yet, and "00" from the next
            // read completes "02:003:100".
            c->pending.append(c->buf.data(), n);
            auto msgs = EventServer::splitMessages(c->pending);
            {
                std::lock_guard lock(mutex);
                received.insert(received.end(), msgs.begin(), msgs.end());
            }
            read(c);
        });
    }

    // Also reached after closeAll, when the aborted read reports its error; the connection is then
    // already closed and off the list, and nothing changes.
    void remove(const std::shared_ptr<Connection>& c) {
        std::error_code ignored;
        c->socket.close(ignored);
        connections.remove(c);
        updateCount();
    }

    void writeAll(const std::string& bytes) {
        for (auto& c : connections) {
            // An error is dropped so that one broken connection does not keep the bytes from the
            // others; its own read will fail and remove it.
            std::error_code ec;
            asio::write(c->socket, asio::buffer(bytes), ec);  // small texts: done at once
        }
    }

    // The count drops before the first close, so whoever sees the close sees the count too.
    void closeAll(bool reset) {
        auto closing = std::move(connections);
        // A moved-from list is only promised to be valid, not empty, and updateCount needs its
        // size to be 0.
        connections.clear();
        updateCount();
        for (auto& c : closing) {
            std::error_code ignored;
            // Lingering for zero seconds makes close send a reset; the other branch lets the app
            // read a normal end of stream.
            if (reset) c->socket.set_option(asio::socket_base::linger(true, 0), ignored);
            else c->socket.shutdown(tcp::socket::shutdown_send, ignored);
            c->socket.close(ignored);
        }
    }
};

EventServer::EventServer() : impl_(std::make_unique<Impl>()) {}
// The thread has to be joined before Impl goes, since destroying a joinable std::thread ends the
// program.
EventServer::~EventServer() { stop(); }

bool EventServer::start(const std::string& host, int port) {
    impl_->host = host;
    impl_->port = port;
    // Done on the calling thread before the server's thread exists, so a failure can be returned
    // and port() is already right when start returns.
    if (!impl_->listen()) return false;
    impl_->guard = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(impl_->io.get_executor());
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
}

void EventServer::stop() {
    // After the join below the thread is no longer joinable, so a second stop(), such as the
    // destructor's, ends here.
    if (!impl_->thread.joinable()) return;
    impl_->run([this] {
        std::error_code ignored;
        if (impl_->acceptor) impl_->acceptor->close(ignored);
        impl_->closeAll(false);
    });
    impl_->guard.reset();
    // Ends the loop even if handlers of aborted reads are still queued; the join then guarantees
    // that none is running.
    impl_->io.stop();
    impl_->thread.join();
}

int EventServer::port() const { return impl_->port; }

void EventServer::push(const std::string& bytes, int parts, std::chrono::milliseconds pause) {
    if (parts <= 1) {
        impl_->run([&] { impl_->writeAll(bytes); });
        return;
    }
    // Rounded up so that no remainder is left: 10 bytes in 3 parts give a step of 4 and writes of
    // 4, 4 and 2. Short texts can need fewer writes: 5 bytes in 4 parts go as 2, 2 and 1.
    std::size_t step = (bytes.size() + std::size_t(parts) - 1) / std::size_t(parts);
    for (std::size_t off = 0; off < bytes.size(); off += step) {
        std::string piece = bytes.substr(off, step);
        // Each piece is a separate run, so the server's thread is free to accept and read during
        // the pause.
        impl_->run([&] { impl_->writeAll(piece); });
        if (off + step < bytes.size()) std::this_thread::sleep_for(pause);
    }
}

void EventServer::pushAndClose(const std::string& bytes) {
    // Both steps share one run, so no other handler gets between the write and the close.
    impl_->run([&] {
        impl_->writeAll(bytes);
        impl_->closeAll(false);
    });
}

void EventServer::dropConnections(bool reset) {
    impl_->run([&] { impl_->closeAll(reset); });
}

void EventServer::setRefuse(bool on) {
    impl_->run([&] {
        std::error_code ignored;
        if (on && impl_->acceptor) {
            impl_->acceptor->close(ignored);
            impl_->acceptor.reset();
        } else if (!on && !impl_->acceptor) {
            // Binds the port remembered from before. If that fails the acceptor stays null, and
            // refusing() goes on answering true.
            impl_->listen();
        }
    });
}

bool EventServer::refusing() const {
    // Remains false when no thread is running, because run then skips the lambda.
    bool closed = false;
    impl_->run([&] { closed = !impl_->acceptor; });
    return closed;
}

void EventServer::setCloseOnAccept(bool on) {
    impl_->run([&] { impl_->closeOnAccept = on; });
}

int EventServer::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connectionCountShared;
}

int EventServer::acceptedCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

std::vector<ReceivedMessage> EventServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

void EventServer::clearReceived() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
}

std::vector<ReceivedMessage> EventServer::splitMessages(std::string& buffer) {
    std::vector<ReceivedMessage> out;
    auto now = std::chrono::steady_clock::now();
    std::size_t pos = 0;
    // Seven bytes are the head "TT:00L:", which is also the shortest message (L = 0). Anything
    // shorter waits, even if it could not become a message.
    while (buffer.size() - pos >= 7) {
        // TT:00L:V  (L digits of value)
        const char* p = buffer.data() + pos;
        bool shape = std::isdigit(static_cast<unsigned char>(p[0])) && std::isdigit(static_cast<unsigned char>(p[1])) &&
                     p[2] == ':' && p[3] == '0' && p[4] == '0' && std::isdigit(static_cast<unsigned char>(p[5])) &&
                     p[6] == ':';
        if (!shape) {
            // Not a message: keep it whole so a test sees it, and start again after it.
            ReceivedMessage m{"??", "", buffer.substr(pos), now};
            out.push_back(std::move(m));
            pos = buffer.size();
            break;
        }
        // A single digit, so a value has 0 to 9 characters. In "01:001:002:003:100" the first
        // message takes 7 + 1 bytes, and the second starts at 8 and takes 7 + 3.
        std::size_t len = std::size_t(p[5] - '0');
        if (buffer.size() - pos < 7 + len) break;
        ReceivedMessage m;
        m.type = std::string(p, 2);
        m.value = buffer.substr(pos + 7, len);
        m.raw = buffer.substr(pos, 7 + len);
        m.at = now;
        out.push_back(std::move(m));
        pos += 7 + len;
    }
    // Removes just what was consumed; an unfinished tail moves to the front for the caller's next
    // append.
    buffer.erase(0, pos);
    return out;
}

}  // namespace sim
