/*
 * Runs a TcpSocket against a plain loopback listener in the same process and checks which
 * callbacks come, and in what order. Both ends share the test's thread and the socket works on the
 * main loop, so the listener's waits pump that loop and never block. The fixture turns each
 * callback into a line in events; tests wait for a line, then compare the whole list, which also
 * shows that nothing extra came.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/RunLoop.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/TcpSocket.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::TcpSocket;

namespace {

// A loopback listener; the accepted connection is driven by the test with plain calls.
class Listener {
public:
    // The port is left at 0 in bind(), so the system picks a free one and getsockname() reads it
    // back. A small backlog lets a test fill the queue.
    explicit Listener(int backlog = 4) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, backlog);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (peer >= 0) ::close(peer);
        ::close(fd);
    }
    // Accepts while pumping the main loop (the client connects on it).
    bool accept() {
        return platform::RunLoop::main().runUntil(
            [&] {
                // A zero timeout only looks: a blocking accept here would stop the loop that the
                // client needs to connect.
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) == 1) peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                return peer >= 0;
            },
            2s);
    }
    // Returns the first bytes to arrive, at most 256, not a whole message; the result is empty if
    // nothing comes within two seconds.
    std::string readSome() {
        std::string out;
        platform::RunLoop::main().runUntil(
            [&] {
                pollfd p{peer, POLLIN, 0};
                if (::poll(&p, 1, 0) == 1) {
                    char buf[256];
                    ssize_t n = ::recv(peer, buf, sizeof buf, 0);
                    if (n > 0) out.append(buf, std::size_t(n));
                }
                return !out.empty();
            },
            2s);
        return out;
    }
    void send(const std::string& s) { ::send(peer, s.data(), s.size(), MSG_NOSIGNAL); }
    void closePeer(bool reset = false) {
        if (reset) {
            // Lingering for zero seconds makes close() send a reset instead of an orderly end.
            linger l{1, 0};
            setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(peer);
        // Keeps the destructor from closing the same descriptor number again.
        peer = -1;
    }
    int fd = -1;
    int peer = -1;
    int port = 0;
};

class TcpSocketTest : public testing_support::TestHome {
protected:
    std::vector<std::string> events;
    std::shared_ptr<TcpSocket> socket;

    void SetUp() override {
        TestHome::SetUp();
        // The callbacks in order: connected, read, written, about to close with the error and the
        // unread bytes, closed. They capture the fixture, so TearDown lets the socket go first.
        socket = TcpSocket::create({
            [this] { events.push_back("connected"); },
            [this](const platform::Data& d, long tag) {
                events.push_back("read " + std::to_string(tag) + " " + platform::stringFromData(d));
            },
            [this](long tag) { events.push_back("wrote " + std::to_string(tag)); },
            [this](const platform::Error& e, const platform::Data& unread) {
                events.push_back("will " + std::to_string(e.code) + " [" + platform::stringFromData(unread) + "]");
            },
            [this] { events.push_back("closed"); },
        });
    }
    void TearDown() override {
        socket.reset();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        TestHome::TearDown();
    }
    // Searches all events so far, so a line that is already there counts at once; it can't wait
    // for a second copy of the same line.
    bool waitFor(const std::string& e, std::chrono::milliseconds t = 2s) {
        return platform::RunLoop::main().runUntil(
            [&] { return std::find(events.begin(), events.end(), e) != events.end(); }, t);
    }
    // connect() returns an error or nothing, hence the negation. "connected" is waited for last,
    // because it needs the loop to run.
    bool connectTo(Listener& l) {
        return !socket->connect("127.0.0.1", l.port, 20s) && l.accept() && waitFor("connected");
    }
    std::string willClosed(const std::string& unread) {
        return "will " + std::to_string(platform::kNetErrorClosed) + " [" + unread + "]";
    }
};

TEST_F(TcpSocketTest, ConnectsThroughTheMapWritesAndReads) {
    Listener l;
    platform::NetworkMap::shared().add({"192.168.1.254", 3333}, {"127.0.0.1", l.port});
    platform::NetworkMap::setLoopbackOnly(true);
    ASSERT_FALSE(socket->connect("192.168.1.254", 3333, 20s));
    socket->write(std::string("01:001:0"), 1000);  // queued until connected
    ASSERT_TRUE(l.accept());
    ASSERT_TRUE(waitFor("wrote 1000"));
    EXPECT_TRUE(socket->isConnected());
    EXPECT_EQ(l.readSome(), "01:001:0");
    socket->read(0);
    l.send("hello");
    ASSERT_TRUE(waitFor("read 0 hello"));
    EXPECT_EQ(events.front(), "connected");
}

TEST_F(TcpSocketTest, PeerCloseWithNothingUnread) {
    Listener l;
    ASSERT_TRUE(connectTo(l));
    socket->read(0);
    l.closePeer();
    ASSERT_TRUE(waitFor("closed"));
    EXPECT_EQ(events, (std::vector<std::string>{"connected", willClosed(""), "closed"}));
    EXPECT_TRUE(socket->isDisconnected());
}

TEST_F(TcpSocketTest, DataThatCameWithTheCloseIsHandedOverAsUnread) {
    Listener l;
    ASSERT_TRUE(connectTo(l));
    socket->read(0);
    l.send("<Function>1</Function>");
    l.closePeer();  // both are in before the loop runs again
    ASSERT_TRUE(waitFor("closed"));
    // The read was pending, yet no "read 0" line comes: the bytes appear only in the closing
    // callback, where an owner has to pick them up.
    EXPECT_EQ(events, (std::vector<std::string>{"connected", willClosed("<Function>1</Function>"), "closed"}));
}

TEST_F(TcpSocketTest, RefusedConnectEndsInTheErrorPath) {
    Listener l;
    int port = l.port;
    ::close(l.fd);
    // Gives the listener's destructor a descriptor of its own to close, rather than a number that
    // the client's socket may have taken over.
    l.fd = ::socket(AF_INET, SOCK_STREAM, 0);  // the port is free now
    // A refusal by the peer is no error of the call itself; it comes later through the callbacks,
    // unlike the guard's refusal.
    ASSERT_FALSE(socket->connect("127.0.0.1", port, 20s));
    ASSERT_TRUE(waitFor("closed"));
    EXPECT_EQ(events, (std::vector<std::string>{"will " + std::to_string(platform::kNetErrorCannotConnect) + " []",
                                                "closed"}));
}

TEST_F(TcpSocketTest, GuardRefusesAtOnceWithoutCallbacks) {
    platform::NetworkMap::setLoopbackOnly(true);
    auto error = socket->connect("192.168.1.254", 3333, 20s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::kNetErrorLoopbackOnly);
    // Gives a wrongly queued callback the time to show up before the list is checked.
    platform::RunLoop::main().runFor(30ms);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(socket->isDisconnected());
}

TEST_F(TcpSocketTest, ConnectTimeOutRunsOnTheLoopClock) {
    // A listener whose queue is full drops further handshakes, so the connect hangs.
    Listener l(0);
    std::vector<int> fillers;
    // These take up the queue's room. They don't block, so connect() returns even for those whose
    // handshake hangs.
    for (int i = 0; i < 3; ++i) {
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(l.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    // Real time, for the handshakes to settle before the loop's clock is made virtual.
    std::this_thread::sleep_for(20ms);
    auto& loop = platform::RunLoop::main();
    loop.setVirtualTime(true);
    ASSERT_FALSE(socket->connect("127.0.0.1", l.port, 20s));
    // One second short of the limit nothing may happen; the next step reaches exactly 20 seconds.
    loop.advance(19s);
    EXPECT_TRUE(events.empty());
    loop.advance(1s);
    EXPECT_EQ(events, (std::vector<std::string>{"will " + std::to_string(platform::kNetErrorTimedOut) + " []", "closed"}));
    for (int f : fillers) ::close(f);
}

TEST_F(TcpSocketTest, WritingToAResetConnectionRaisesNoSigpipe) {
    Listener l;
    ASSERT_TRUE(connectTo(l));
    l.closePeer(true);
    // The reset may not be noticed by the first write, so writing goes on, for about 250 ms at
    // most. A SIGPIPE would by default end the whole test process.
    for (int i = 0; i < 50 && !socket->isDisconnected(); ++i) {
        socket->write(std::string(4096, 'x'), i);
        platform::RunLoop::main().runFor(5ms);
    }
    EXPECT_TRUE(waitFor("closed"));  // still alive: the failed write closed the socket
}

TEST_F(TcpSocketTest, OwnDisconnectGivesOnlyTheClosedCallback) {
    Listener l;
    ASSERT_TRUE(connectTo(l));
    socket->read(0);
    socket->disconnect();
    EXPECT_EQ(events, (std::vector<std::string>{"connected"}));  // never inside the call
    ASSERT_TRUE(waitFor("closed"));
    // No "will" line comes for a close the owner asked for, and the pending read ends without a
    // callback.
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "closed"}));
    // A write after the close is dropped: neither a "wrote 1" nor a second "closed" follows, so
    // the count stays at two.
    socket->write(std::string("ignored"), 1);
    platform::RunLoop::main().runFor(20ms);
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
