#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/Threads.h"
#include "platform/net/HttpClient.h"
#include "support/TestHome.h"

namespace {

#if defined(__SANITIZE_THREAD__)
#define DASHCAM_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DASHCAM_TEST_TSAN 1
#endif
#endif
#if defined(DASHCAM_TEST_TSAN)
constexpr std::size_t kSanitizerThreads = 1;  // ThreadSanitizer's background thread
#else
constexpr std::size_t kSanitizerThreads = 0;
#endif

// The orderly end happens once a process: it is checked in a child process of its own.
class ShutdownTest : public testing_support::TestHome {};

TEST_F(ShutdownTest, StopsEveryServiceThenDropsWhatTheMainLoopHolds) {
    int status = testing_support::runSelf("ShutdownChildProcess.*", {"DASHCAM_SHUTDOWN_CHILD=1"});
    EXPECT_EQ(status, 0) << "the child process's shutdown went wrong";
}

class ShutdownChildProcess : public testing_support::TestHome {};

// A loopback port that takes connections and never answers: a request to it stays in flight.
struct SilentListener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentListener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

TEST_F(ShutdownChildProcess, StopsServicesNewestFirstAndDropsQueuedWork) {
    if (!std::getenv("DASHCAM_SHUTDOWN_CHILD")) GTEST_SKIP() << "runs as the child of StopsEveryServiceThenDropsWhatTheMainLoopHolds";
    auto& loop = platform::RunLoop::main();

    // An HTTP request in flight, background blocks running.
    SilentListener listener;
    ASSERT_GT(listener.port, 0);
    bool httpCompleted = false;
    platform::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(listener.port) + "/never";
    platform::HttpClient::shared().start(request, [&](const platform::HttpResponse&, const std::optional<platform::Error>&) {
        httpCompleted = true;
    });
    // The pool's four workers each run a block until let go.
    std::atomic<int> blocksStarted{0}, blocksFinished{0};
    std::atomic<bool> lateBlockRan{false}, release{false};
    for (int i = 0; i < 4; ++i) {
        platform::BackgroundQueue::global().async([&] {
            ++blocksStarted;
            while (!release) std::this_thread::yield();
            ++blocksFinished;
        });
    }
    ASSERT_TRUE(loop.runUntil([&] { return blocksStarted == 4; }, std::chrono::seconds(10)));

    // A thread a library keeps for the process's life: no stop ends it; the report counts it apart.
    std::atomic<bool> libraryEnds{false};
    std::atomic<bool> libraryNamed{false};
    std::thread library([&] {
        platform::nameThisThread("kept by lib");
        libraryNamed = true;
        while (!libraryEnds) std::this_thread::yield();
    });
    platform::Shutdown::libraryKeepsThreads({"kept by lib"});
    ASSERT_TRUE(loop.runUntil([&] { return libraryNamed.load(); }, std::chrono::seconds(10)));

    // What the app's own services register; the running blocks are let go by the last one, so
    // the queue's stop (registered earlier, so run later) finds them finishing.
    std::vector<std::string> order;
    platform::Shutdown::atShutdown("first", [&] { order.push_back("first"); });
    platform::Shutdown::atShutdown("second", [&] {
        order.push_back("second");
        release = true;
    });

    // A worker whose owner was released on it hands its thread over instead of detaching it;
    // it finishes only once the services' stops let it go, and run() waits for that.
    std::atomic<bool> handedOverFinished{false};
    std::thread handedOver([&] {
        while (!release) std::this_thread::yield();
        handedOverFinished = true;
    });
    platform::Shutdown::joinAtShutdown(std::move(handedOver));

    // Completions and timers queued on the main loop, each holding a sentinel.
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    int ran = 0;
    loop.post([sentinel, &ran] { ++ran; });
    loop.postAfter(std::chrono::milliseconds(0), [sentinel, &ran] { ++ran; });
    loop.performAfter(&order, "later", std::chrono::seconds(1), [sentinel, &ran] { ++ran; });
    loop.every(std::chrono::milliseconds(1), [sentinel, &ran] { ++ran; });
    sentinel.reset();
    ASSERT_FALSE(watch.expired());

    platform::Shutdown::run();
    EXPECT_TRUE(platform::Shutdown::hasBegun());
    // Left: this thread, and the one the library keeps (and ThreadSanitizer's own, under it).
    std::vector<std::string> ours;
    for (const auto& name : platform::Shutdown::threadsRunning())
        if (!platform::Shutdown::isKeptByLibrary(name)) ours.push_back(name);
    EXPECT_EQ(ours.size(), 1u + kSanitizerThreads) << testing::PrintToString(platform::Shutdown::threadsRunning());
    EXPECT_EQ(platform::Shutdown::threadsRunning().size(), 2u + kSanitizerThreads);
    libraryEnds = true;
    library.join();
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(blocksFinished, 4) << "running blocks finish before their workers are joined";
    EXPECT_TRUE(handedOverFinished) << "a handed-over thread is joined after the stops";
    EXPECT_TRUE(watch.expired()) << "the main loop's queued work was released";
    EXPECT_EQ(ran, 0) << "and none of it ran";
    EXPECT_EQ(loop.pendingTimerCount(), 0u);

    // Afterwards: nothing posted, timed or queued runs, and the HTTP request never completes.
    loop.post([&] { ++ran; });
    loop.postAfter(std::chrono::milliseconds(0), [&] { ++ran; });
    platform::BackgroundQueue::global().async([&] { lateBlockRan = true; });
    bool lateHttp = false;
    platform::HttpClient::shared().start(request, [&](const platform::HttpResponse&, const std::optional<platform::Error>&) {
        lateHttp = true;
    });
    loop.runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(lateBlockRan);
    EXPECT_FALSE(httpCompleted);
    EXPECT_FALSE(lateHttp);

    // A service that registers after the end began is stopped at once; a second run does nothing.
    bool lateStop = false;
    platform::Shutdown::atShutdown("late", [&] { lateStop = true; });
    EXPECT_TRUE(lateStop);
    platform::Shutdown::run();
    EXPECT_EQ(order.size(), 2u);
}

}  // namespace
