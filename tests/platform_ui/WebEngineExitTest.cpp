// The orderly end's count of threads left, with the real web engine running in the process:
// the engine's own thread is ours, so left running it fails the count, while what WebKit and
// GLib start and keep for the process's life is counted apart. After the end this thread is
// the one of ours left: any other we started and left running counts, named or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UIFixture.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/Threads.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr const char* kEngineThread = "web engine";

std::size_t countOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The orderly end happens once a process: it is checked in a child process of its own.
class WebEngineExitTest : public UIFixture {};

// What the child leaves running through the orderly end (DASHCAM_WEB_EXIT_CHILD's value).
constexpr const char* kLeaveNothing = "nothing";
constexpr const char* kLeaveUnnamed = "unnamed";
constexpr const char* kLeaveNamed = "named";

TEST_F(WebEngineExitTest, TheEnginesThreadCountsAsOursAndEndsAtTheOrderlyEnd) {
    for (const char* leave : {kLeaveNothing, kLeaveUnnamed, kLeaveNamed}) {
        int status =
            testing_support::runSelf("WebEngineExitChildProcess.*", {std::string("DASHCAM_WEB_EXIT_CHILD=") + leave});
        EXPECT_EQ(status, 0) << "the child process's count of threads went wrong, leaving " << leave;
    }
}

class WebEngineExitChildProcess : public UIFixture {};

TEST_F(WebEngineExitChildProcess, EngineThreadLeftRunningIsCounted) {
    const char* leave = std::getenv("DASHCAM_WEB_EXIT_CHILD");
    if (!leave) GTEST_SKIP() << "runs as the child of TheEnginesThreadCountsAsOursAndEndsAtTheOrderlyEnd";
    ASSERT_TRUE(WebView::engineAvailable()) << WebView::engineError();
    // A page loaded and painted: the engine has started what it keeps.
    auto root = std::make_shared<ViewController>();
    showWindow(root);
    auto web = std::make_shared<WebView>(Rect(0, 0, 375, 600));
    root->view().addSubview(web);
    web->loadHTMLString("<html><body><h1>Leaving</h1></body></html>");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->hasPaintedCurrentPage(); }, std::chrono::seconds(30)));

    // Were the engine's thread left running at the end, the count would show it as ours; what
    // WebKit started unnamed on it (its allocator's scavenger) carries its name but is WebKit's.
    const auto running = Shutdown::threadsLeft();
    EXPECT_EQ(countOf(running.ours, kEngineThread), 1u) << testing::PrintToString(running.ours);
    EXPECT_FALSE(running.keptByLibraries.empty()) << "WebKit's and GLib's own threads count apart";

    // A thread of ours that no stop ends: unnamed it carries the process's name, as this thread
    // and a sanitizer's own do.
    std::atomic<bool> started{false}, release{false};
    std::thread stray;
    if (std::string(leave) != kLeaveNothing) {
        stray = std::thread([&, named = std::string(leave) == kLeaveNamed] {
            if (named) nameThisThread("stray worker");
            started = true;
            started.notify_all();
            release.wait(false);
        });
        started.wait(false);
    }

    web.reset();
    window.reset();
    Shutdown::run();
    // Left: this thread (and ThreadSanitizer's own), and the one left running; nothing carrying
    // the engine's thread's name.
    const auto left = Shutdown::threadsLeft();
    EXPECT_EQ(left.ours.size(), 1u + testing_support::kSanitizerThreads + (stray.joinable() ? 1u : 0u))
        << "leaving " << leave << ": " << testing::PrintToString(left.ours);
    EXPECT_EQ(countOf(left.ours, kEngineThread), 0u) << testing::PrintToString(left.ours);
    release = true;
    release.notify_all();
    if (stray.joinable()) stray.join();
}

}  // namespace
