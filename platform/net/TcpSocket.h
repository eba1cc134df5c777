#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Data.h"
#include "platform/Error.h"

namespace platform {

// A TCP client socket on the main run loop's io_context: connect with a time-out, reads of
// any length and queued writes, every callback on the main loop. The target goes through
// the network map and the loopback guard. Writes never raise SIGPIPE.
//
// Closing: when the peer closes or the connection fails, willDisconnect comes first with the
// error and whatever was received but not yet handed out by a read ("unread"), then
// didDisconnect. A disconnect() asked for by the owner gives only didDisconnect. Both
// arrive later on the main loop, never inside the call that caused them.
class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
public:
    struct Callbacks {
        std::function<void()> didConnect;
        std::function<void(const Data& data, long tag)> didRead;
        std::function<void(long tag)> didWrite;
        std::function<void(const Error& error, const Data& unread)> willDisconnect;
        std::function<void()> didDisconnect;
    };

    static std::shared_ptr<TcpSocket> create(Callbacks callbacks);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Starts connecting. An error means the attempt was refused at once (guard, bad address,
    // already connected or connecting); no callback follows then. The time-out runs on the
    // main loop's clock.
    std::optional<Error> connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    // Queued in order; written once connected. Ignored on a closed socket.
    void write(Data data, long tag);
    void write(const std::string& text, long tag) { write(dataFromString(text), tag); }
    // Asks for the next bytes that arrive (any length, no time-out).
    void read(long tag);
    void disconnect();
    // Replaces the callbacks; clearCallbacks() drops them (the owner is going away).
    void setCallbacks(Callbacks callbacks);
    void clearCallbacks() { setCallbacks({}); }

    bool isConnected() const;
    bool isDisconnected() const;
    std::string connectedHost() const;
    int connectedPort() const;

    // A small number the owner keeps with the socket (why it closed, for example).
    long userData() const { return userData_; }
    void setUserData(long v) { userData_ = v; }

    struct Impl;

private:
    explicit TcpSocket(Callbacks callbacks);
    std::unique_ptr<Impl> impl_;
    long userData_ = 0;
};

}  // namespace platform
