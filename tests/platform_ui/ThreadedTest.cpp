/*
 * Checks two places where another thread's work meets the main thread: frames presented to a view
 * while it is being drawn, and a picture fetched over HTTP whose completion is awaited on the main
 * loop. The first test runs a producer thread against repeated renders and joins it before
 * clearing the view. The second points the shared image loader at a small socket server, which
 * answers from its own thread until its destructor shuts the socket and joins that thread.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "UIFixture.h"
#include "platform/ui/ExternalImageView.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Renderer.h"

using namespace platform;

using ThreadedTest = UIFixture;

namespace {

// A minimal HTTP server on 127.0.0.1 (an ephemeral port): "/thumb.png" answers the bytes
// given, anything else 404. One request a connection.
class TinyServer {
public:
    explicit TinyServer(std::string body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        // The port was left 0 in the zeroed address, so the kernel chose one; it is read back
        // here.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdown makes a blocked accept() fail on Linux, which ends serve(); without it the join
    // could wait for ever.
    ~TinyServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    void serve() {
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[1024];
            // A request may come in several reads, so they are gathered until the blank line that
            // ends its headers.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            // The space after the path makes the match exact: "/thumb.png2" gets the 404.
            bool ok = req.rfind("GET /thumb.png ", 0) == 0;
            std::string body = ok ? body_ : std::string("missing");
            std::string head = std::string(ok ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                               "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
            std::string out = head + body;
            ssize_t sent = ::write(c, out.data(), out.size());
            (void)sent;
            ::close(c);
        }
    }
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace

// Frames come from another thread (as the media engine's present thread hands them over)
// while the main thread draws the screen.
TEST_F(ThreadedTest, ExternalFramesArriveFromAnotherThread) {
    showWindow();
    auto video = std::make_shared<ExternalImageView>(Rect(0, 0, 160, 90));
    window->addSubview(video);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::uint8_t level = 0;
        while (!stop) {
            auto frame = std::make_shared<Image>(32, 18);
            frame->fill({level, 0, 0, 255});
            video->present(frame);
            ++level;
        }
    });
    while (video->presentedCount() == 0) std::this_thread::yield();
    // Drawn while frames keep coming: always one whole frame, never a torn or freed one.
    for (int i = 0; i < 20; ++i) {
        Image shot = Renderer::renderView(*video, 1);
        // Each frame is one flat red, so points near opposite corners should agree: at level 40
        // both read about 40, while a mix of levels 40 and 90 would differ by 50.
        auto a = shot.pixel(10, 10), b = shot.pixel(150, 80);
        // EXPECT, not ASSERT: returning from here would destroy the producer still joinable, which
        // terminates the process.
        EXPECT_EQ(a.a, 255);
        EXPECT_NEAR(a.r, b.r, 1);
    }
    stop = true;
    producer.join();
    EXPECT_GT(video->presentedCount(), 0u);
    // Cleared only after the join, so no late present() can put a frame back.
    video->clear();
    EXPECT_FALSE(video->currentFrame());
}

// The loader's own transport: HTTP to a server on loopback, the completion on the main loop.
TEST_F(ThreadedTest, ImageLoaderFetchesOverHttpOnLoopback) {
    // The fixture's SetUp put the loop on virtual time, but this fetch goes over a real socket.
    RunLoop::main().setVirtualTime(false);
    Image dot(3, 2);
    dot.fill({7, 8, 9, 255});
    TinyServer server(stringFromData(dot.pngData()));
    int port = server.port();
    ASSERT_GT(port, 0);
    PicturePtr got;
    std::optional<Error> error;
    bool done = false;
    ImageLoader::shared().load("http://127.0.0.1:" + std::to_string(port) + "/thumb.png", {},
                               [&](PicturePtr p, const Data&, std::optional<Error> e, bool) {
                                   got = p;
                                   error = e;
                                   done = true;
                               });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, std::chrono::milliseconds(5000)));
    ASSERT_TRUE(got) << (error ? error->description : "");
    EXPECT_EQ(got->bitmap().pixel(2, 1), (Image::RGBA{7, 8, 9, 255}));
    // A missing page is an error, not a picture.
    done = false;
    // With done left true, runUntil would stop at once on the first load's answer; got holds that
    // picture until this completion replaces it.
    ImageLoader::shared().load("http://127.0.0.1:" + std::to_string(port) + "/none.png", {},
                               [&](PicturePtr p, const Data&, std::optional<Error> e, bool) {
                                   got = p;
                                   error = e;
                                   done = true;
                               });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, std::chrono::milliseconds(5000)));
    EXPECT_FALSE(got);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 404);
}
