#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "UIKitFixture.h"
#include "foundation/screens/UIWebViewVideoControl.h"
#include "platform/ui/WebView.h"

namespace vc = UIWebViewVideoControl;

namespace {

class UIWebViewVideoControlTest : public UIKitFixture {
protected:
    std::shared_ptr<platform::WebView> page(const std::string& html) {
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 375, 300));
        web->loadHTMLString(html);
        platform::RunLoop::main().poll();
        advance(0.1);
        return web;
    }
};

}  // namespace

TEST_F(UIWebViewVideoControlTest, DrivesOnlyTheFirstVideoOfThePage) {
    auto web = page(
        "<html><head><title>Trip to the coast</title></head><body>"
        "<video data-duration=\"12.34\"></video><video data-duration=\"60\" autoplay></video></body></html>");
    EXPECT_TRUE(vc::hasVideo(*web));
    EXPECT_EQ(vc::getVideoTitle(*web), "Trip to the coast");
    EXPECT_DOUBLE_EQ(vc::getVideoDuration(*web), 12.3);  // one decimal place, as the page gives it
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 0.0);

    EXPECT_EQ(vc::play(*web), 0);
    advance(4);
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 4.0);
    EXPECT_EQ(vc::stop(*web), 0);  // stop only pauses: the place is kept
    advance(3);
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 4.0);
    EXPECT_EQ(vc::resume(*web), 0);
    advance(2);
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 6.0);
    EXPECT_EQ(vc::pause(*web), 0);
    // The second video kept playing throughout.
    ASSERT_EQ(web->videos().size(), 2u);
    EXPECT_TRUE(web->videos()[0].paused);
    EXPECT_FALSE(web->videos()[1].paused);
}

TEST_F(UIWebViewVideoControlTest, PageWithoutVideoReadsAsNone) {
    auto web = page("<html><head><title>Shop</title></head><body><p>No clips here</p></body></html>");
    EXPECT_FALSE(vc::hasVideo(*web));
    EXPECT_EQ(vc::getVideoTitle(*web), "Shop");
    EXPECT_DOUBLE_EQ(vc::getVideoDuration(*web), 0.0);
    EXPECT_DOUBLE_EQ(vc::getVideoCurrentTime(*web), 0.0);
    for (auto op : {vc::play, vc::pause, vc::resume, vc::stop}) EXPECT_EQ(op(*web), 0);

    auto blank = page("");
    EXPECT_EQ(vc::getVideoTitle(*blank), "");
    EXPECT_FALSE(vc::hasVideo(*blank));
}

TEST_F(UIWebViewVideoControlTest, CallerOnAnotherThreadWaitsForTheMainThread) {
    auto web = page("<html><title>Clip</title><video data-duration=\"30\" data-current-time=\"7.26\"></video></html>");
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
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, std::chrono::seconds(5)));
    caller.join();
    EXPECT_DOUBLE_EQ(time, 7.3);
    EXPECT_DOUBLE_EQ(duration, 30.0);
    EXPECT_EQ(title, "Clip");
}
