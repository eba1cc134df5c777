// The orderly end's count of threads left, with the real web engine running in the process:
// the engine's own thread is ours, so left running it fails the count, while what WebKit and
// GLib start and keep for the process's life is counted apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr const char* kEngineThread = "web engine";

std::size_t countOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The orderly end happens once a process: it is checked in a child process of its own.
class WebEngineExitTest : public UIFixture {};

TEST_F(WebEngineExitTest, TheEnginesThreadCountsAsOursAndEndsAtTheOrderlyEnd) {
    int status = testing_support::runSelf("WebEngineExitChildProcess.*", {"DASHCAM_WEB_EXIT_CHILD=1"});
    EXPECT_EQ(status, 0) << "the child process's count of threads went wrong";
}

class WebEngineExitChildProcess : public UIFixture {};

TEST_F(WebEngineExitChildProcess, EngineThreadLeftRunningIsCounted) {
    if (!std::getenv("DASHCAM_WEB_EXIT_CHILD"))
        GTEST_SKIP() << "runs as the child of TheEnginesThreadCountsAsOursAndEndsAtTheOrderlyEnd";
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

    web.reset();
    window.reset();
    Shutdown::run();
    // Left: this thread (and a sanitizer's own, started unnamed by it); nothing carrying the
    // engine's thread's name counts as ours.
    std::ifstream comm("/proc/self/comm");
    std::string processName;
    ASSERT_TRUE(std::getline(comm, processName));
    const auto left = Shutdown::threadsLeft();
    EXPECT_EQ(left.ours, std::vector<std::string>(left.ours.size(), processName)) << testing::PrintToString(left.ours);
}

}  // namespace
