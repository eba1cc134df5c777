#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <thread>

#include "UIKitFixture.h"
#include "foundation/screens/UIWebViewVideoControl.h"
#include "platform/net/NetworkMap.h"
#include "platform/ui/WebView.h"
#include "sim/server/ServerSim.h"

namespace vc = UIWebViewVideoControl;
using platform::RunLoop;

namespace {

// Real pages from the server simulator in the real web engine; a guide page's video element
// plays a silent clip whose length the address gives (in hundredths of a second).
class UIWebViewVideoControlTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::shared().add({"www.dashcam-cloud.example", 80}, {"127.0.0.1", server.port()});
        platform::NetworkMap::setLoopbackOnly(true);
        ASSERT_TRUE(platform::WebView::engineAvailable()) << platform::WebView::engineError();
    }
    void TearDown() override {
        webs.clear();
        // Emptied in place: the engine's proxy thread may still be looking entries up.
        platform::NetworkMap::shared().clear();
        if (const char* env = std::getenv("DASHCAM_CONNECT_TO")) platform::NetworkMap::shared().parse(env);
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        server.stop();
        UIKitFixture::TearDown();
    }

    struct Loaded : platform::WebViewDelegate {
        int ended = 0;
        void didFinishLoad(platform::WebView&) override { ++ended; }
        void didFailLoad(platform::WebView&, const platform::Error&) override { ++ended; }
    };

    bool waitFor(const std::function<bool()>& pred) { return RunLoop::main().runUntil(pred, std::chrono::seconds(30)); }

    // A page loaded, with its videos' lengths known.
    std::shared_ptr<platform::WebView> page(const std::string& path, int videos) {
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 375, 300));
        window->addSubview(web);
        auto loaded = std::make_shared<Loaded>();
        web->delegate = loaded;
        web->loadRequest("http://www.dashcam-cloud.example" + path);
        EXPECT_TRUE(waitFor([&] { return loaded->ended > 0; }));
        for (int i = 0; i < videos; ++i)
            EXPECT_TRUE(waitFor([&] { return video(*web, i, "readyState") >= "1"; }));
        webs.push_back(web);
        return web;
    }
    static std::string video(platform::WebView& web, int i, const std::string& member) {
        return web.stringByEvaluatingJavaScript("document.getElementsByTagName('video')[" + std::to_string(i) + "]." + member);
    }

    sim::ServerSim server;
    std::vector<std::shared_ptr<platform::WebView>> webs;
};

}  // namespace

TEST_F(UIWebViewVideoControlTest, DrivesOnlyTheFirstVideoOfThePage) {
    auto web = page("/guide/two?videos=2&duration=1234", 2);
    EXPECT_TRUE(vc::hasVideo(*web));
    EXPECT_EQ(vc::getVideoTitle(*web), "www.dashcam-cloud.example/guide/two");
    EXPECT_DOUBLE_EQ(vc::getVideoDuration(*web), 12.3);  // one decimal place, as the page gives it
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 0.0);

    EXPECT_EQ(vc::play(*web), 0);
    ASSERT_TRUE(waitFor([&] { return vc::getVideoCurrentTime(*web) >= 0.3; }));
    EXPECT_EQ(video(*web, 1, "paused"), "true");  // only the first plays
    EXPECT_EQ(vc::pause(*web), 0);
    EXPECT_EQ(video(*web, 0, "paused"), "true");

    video(*web, 1, "play()");
    ASSERT_TRUE(waitFor([&] { return video(*web, 1, "paused") == "false"; }));
    vc::pause(*web);  // the first only: the second goes on
    EXPECT_EQ(video(*web, 1, "paused"), "false");
}

TEST_F(UIWebViewVideoControlTest, StopThenResumeContinuesWhereItStopped) {
    auto web = page("/guide/one?duration=3000", 1);
    vc::play(*web);
    ASSERT_TRUE(waitFor([&] { return vc::getVideoCurrentTime(*web) >= 0.5; }));
    vc::stop(*web);  // stop only pauses: the place is kept
    double stoppedAt = std::stod(video(*web, 0, "currentTime"));
    EXPECT_GE(stoppedAt, 0.45);  // the control reads one decimal place
    EXPECT_EQ(video(*web, 0, "paused"), "true");
    vc::resume(*web);
    // Playing again from the kept place, not from the start. How soon the engine's pipeline
    // moves on after a pause is its own affair (on a loaded machine without a sound device it
    // has stalled for over 30 s), so the test does not wait for the clock to advance.
    EXPECT_EQ(video(*web, 0, "paused"), "false");
    EXPECT_GE(std::stod(video(*web, 0, "currentTime")), stoppedAt - 0.05);
    vc::stop(*web);
    EXPECT_GE(std::stod(video(*web, 0, "currentTime")), stoppedAt - 0.05);
}

TEST_F(UIWebViewVideoControlTest, PageWithoutVideoReadsAsNone) {
    auto web = page("/shopping/index.html", 0);
    EXPECT_FALSE(vc::hasVideo(*web));
    EXPECT_EQ(vc::getVideoTitle(*web), "www.dashcam-cloud.example/shopping/index.html");
    EXPECT_DOUBLE_EQ(vc::getVideoDuration(*web), 0.0);
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 0.0);
    for (auto op : {vc::play, vc::pause, vc::resume, vc::stop}) EXPECT_EQ(op(*web), 0);

    // A view that never loaded a page has no title and no video.
    auto blank = std::make_shared<platform::WebView>(platform::Rect(0, 0, 375, 300));
    EXPECT_EQ(vc::getVideoTitle(*blank), "");
    EXPECT_FALSE(vc::hasVideo(*blank));
}

TEST_F(UIWebViewVideoControlTest, CallerOnAnotherThreadWaitsForTheMainThread) {
    auto web = page("/guide/clip?duration=3000", 1);
    std::atomic<bool> done{false};
    double time = -1, duration = -1;
    std::string title;
    std::thread caller([&] {
        time = vc::getVideoCurrentTime(*web);  // the count script, then the time script
        duration = vc::getVideoDuration(*web);
        title = vc::getVideoTitle(*web);
        done = true;
    });
    // Nothing can answer until the main loop runs the scripts.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    caller.join();
    EXPECT_DOUBLE_EQ(time, 0.0);
    EXPECT_DOUBLE_EQ(duration, 30.0);
    EXPECT_EQ(title, "www.dashcam-cloud.example/guide/clip");
}
