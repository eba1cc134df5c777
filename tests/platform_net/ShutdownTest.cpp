#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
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

using testing_support::kSanitizerThreads;

// The orderly end happens once a process: it is checked in a child process of its own.
class ShutdownTest : public testing_support::TestHome {};

TEST_F(ShutdownTest, StopsEveryServiceThenDropsWhatTheMainLoopHolds) {
    int status = testing_support::runSelf("ShutdownChildProcess.*", {"DASHCAM_SHUTDOWN_CHILD=1"});
    EXPECT_EQ(status, 0) << "the child process's shutdown went wrong";
}

TEST_F(ShutdownTest, CountsApartOnlyThreadsThatALibraryNamesItself) {
    int status = testing_support::runSelf("ShutdownThreadsChildProcess.*", {"DASHCAM_SHUTDOWN_CHILD=1"});
    EXPECT_EQ(status, 0) << "the child process's count of threads went wrong";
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
        pthread_setname_np(pthread_self(), "kept by lib");  // as the library names its own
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
    const auto left = platform::Shutdown::threadsLeft();
    EXPECT_EQ(left.ours.size(), 1u + kSanitizerThreads) << testing::PrintToString(platform::Shutdown::threadsRunning());
    EXPECT_EQ(left.keptByLibraries, std::vector<std::string>{"kept by lib"});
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

// A thread that gives itself a name (or none), starts one thread of its own that names
// itself nothing (and so carries its starter's name), and keeps both until it goes.
class NamedPair {
public:
    explicit NamedPair(std::function<void()> nameItself) {
        thread_ = std::thread([this, nameItself = std::move(nameItself)] {
            if (nameItself) nameItself();
            std::thread unnamed([this] { park(); });
            ready_ = true;
            park();
            unnamed.join();
        });
    }
    ~NamedPair() {
        release_ = true;
        release_.notify_all();
        thread_.join();
    }
    bool ready() const { return ready_; }

private:
    void park() { release_.wait(false); }
    std::atomic<bool> ready_{false}, release_{false};
    std::thread thread_;
};

std::size_t countOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

class ShutdownThreadsChildProcess : public testing_support::TestHome {};

TEST_F(ShutdownThreadsChildProcess, OursCountWhateverTheLibrariesList) {
    if (!std::getenv("DASHCAM_SHUTDOWN_CHILD"))
        GTEST_SKIP() << "runs as the child of CountsApartOnlyThreadsThatALibraryNamesItself";
    std::ifstream comm("/proc/self/comm");
    std::string processName;
    ASSERT_TRUE(std::getline(comm, processName));

    // Each pair: a thread and the unnamed one it starts, which carries its name. Every name
    // below is also listed as one the libraries keep, as "web engine" once was by mistake.
    struct Case {
        const char* what;
        std::string name;  // as the system shows it
        std::function<void()> nameItself;
        std::size_t ours, kept;
    };
    const std::vector<Case> cases{
        {"a library's thread, named by the library", "lib worker",
         [] { pthread_setname_np(pthread_self(), "lib worker"); }, 0, 2},
        {"ours, named like the web engine's thread", "our engine", [] { platform::nameThisThread("our engine"); }, 2,
         0},
        {"ours, a long name cut to the system's 15 bytes", "our long thread",
         [] { platform::nameThisThread("our long thread of work"); }, 2, 0},
        {"ours, where only a library's code starts threads", "our host",
         [] {
             platform::nameThisThread("our host");
             platform::Shutdown::librariesStartThreadsHere();
         },
         1, 1},
    };
    platform::Shutdown::libraryKeepsThreads(
        {"lib worker", "our engine", "our long thread of work", "our host", processName});
    std::vector<std::unique_ptr<NamedPair>> pairs;
    for (const Case& c : cases) pairs.push_back(std::make_unique<NamedPair>(c.nameItself));
    // Started unnamed by the main thread: it carries the process's name.
    pairs.push_back(std::make_unique<NamedPair>(nullptr));
    for (const auto& p : pairs)
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return p->ready(); }, std::chrono::seconds(10)));

    const auto left = platform::Shutdown::threadsLeft();
    for (const Case& c : cases) {
        EXPECT_EQ(countOf(left.ours, c.name), c.ours) << c.what;
        EXPECT_EQ(countOf(left.keptByLibraries, c.name), c.kept) << c.what;
    }
    // This thread, the pair it started (and a sanitizer's own thread, started as it pleases).
    EXPECT_GE(countOf(left.ours, processName), 3u) << "started unnamed by the main thread";
    EXPECT_EQ(countOf(left.keptByLibraries, processName), 0u) << "started unnamed by the main thread";
}

}  // namespace
