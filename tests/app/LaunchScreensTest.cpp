// The first-run guide and the first-launch video: pictures by language, layout, page dots,
// the enter button, the looping video from the bundle, and the video's button.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "app/GuideViewControllerDelegate.h"
#include "app/KSCarCameraFirstLaunchVideoViewController.h"
#include "media/KSPlatformMediaPlayer.h"
#include "app/UserGuideViewController.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"

using platform::Application;
using platform::MediaPlayer;
using platform::TestDriver;

namespace {

// Counts the calls instead of setting a flag, so a test can tell one report from two.
struct CountingGuideDelegate : GuideViewControllerDelegate {
    int finished = 0;
    void guideDidFinishedShow() override { ++finished; }
};

class LaunchScreensTest : public ShellFixture {
protected:
    void TearDown() override {
        // The window goes while the application fixture is still up, so that its controllers are
        // not left to outlive it. The factory is removed next because a derived fixture installs
        // one that captures the fixture itself.
        window.reset();
        MediaPlayer::setFactory(nullptr);
        ShellFixture::TearDown();
    }
    // Makes the controller the root of a visible window and settles, so a test can read frames and
    // status bar state straight afterwards.
    void show(const std::shared_ptr<platform::ViewController>& vc) {
        window = std::make_shared<platform::Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(vc);
        TestDriver::settle();
    }
    std::shared_ptr<platform::Window> window;
};

TEST_F(LaunchScreensTest, GuidePicturesFollowTheFirstPreferredLanguage) {
    // The pair zh-Hant, ko shows that only the first language counts: Korean in second place
    // changes nothing. French has no pictures of its own here and gets the English ones.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"zh-Hans"}, "userguide"}, {{"zh-Hant"}, "userguide"}, {{"zh-Hant", "ko"}, "userguide"},
        {{"ko-KR"}, "userguide_ko"}, {{"fr-FR"}, "userguide_en"},  {{"en"}, "userguide_en"},
    };
    for (const auto& [languages, prefix] : cases) {
        platform::Localization::setPreferredLanguages(languages);
        const auto names = UserGuideViewController::pictureNames();
        for (int i = 0; i < 4; ++i) {
            // Names count from 1 while the array counts from 0: index 0 with the Korean prefix is
            // "userguide_ko1".
            EXPECT_EQ(names[static_cast<std::size_t>(i)], prefix + std::to_string(i + 1)) << languages.front();
            // The build drew each of them into the bundle.
            EXPECT_TRUE(platform::Picture::named(names[static_cast<std::size_t>(i)])) << names[static_cast<std::size_t>(i)];
        }
    }
}

TEST_F(LaunchScreensTest, GuideLayoutAndEnterButton) {
    auto guide = std::make_shared<UserGuideViewController>();
    auto delegate = std::make_shared<CountingGuideDelegate>();
    guide->delegate = delegate;
    show(guide);
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    const double w = 375, h = 667;
    auto* scroll = guide->scrollView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->frame(), platform::Rect(0, 0, w, h));
    EXPECT_EQ(scroll->contentSize(), (platform::Size{w * 4, h}));
    EXPECT_TRUE(scroll->pagingEnabled);
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator);
    for (int i = 1; i <= 4; ++i) {
        auto* page = dynamic_cast<platform::ImageView*>(TestDriver::find("guide-page-" + std::to_string(i)));
        if (i == 1) {
            ASSERT_TRUE(page);
            EXPECT_EQ(page->frame(), platform::Rect(0, 0, w, h));
            EXPECT_TRUE(page->image());
        }
    }
    auto* enter = guide->enterbutton();
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->superview(), scroll);
    // The middle of the fourth page in content coordinates: 375 * 3 + 187.5 = 1312.5.
    EXPECT_NEAR(enter->center().x, w * 3 + w / 2, 1e-9);
    // This line and the next both place the button's top edge 100 points above the bottom, at 567,
    // whatever the height of its picture.
    EXPECT_NEAR(enter->frame().maxY(), h - 100 + enter->frame().height(), 1e-9);
    EXPECT_NEAR(enter->center().y, h + enter->frame().height() / 2 - 100, 1e-9);
    auto* dots = guide->pageControl();
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->frame(), platform::Rect(10, h - 50, w - 20, 20));
    EXPECT_EQ(dots->numberOfPages(), 4);
    EXPECT_EQ(dots->currentPage(), 0);

    // Swiping to the last page: dot 4, and the button is there to tap.
    EXPECT_FALSE(TestDriver::isVisible(*enter));
    // Setting the offset does not stand for a finished swipe, so the test makes the
    // end-of-deceleration call itself; 1125 / 375 gives page index 3, the fourth dot.
    scroll->setContentOffset({w * 3, 0});
    guide->scrollViewDidEndDecelerating(*scroll);
    EXPECT_EQ(dots->currentPage(), 3);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tapIdentifier("guide-enter"));
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(delegate->finished, 1);
}

// Finishing must cope with an unset delegate: the status bar comes back, but the guide stays the
// root, since moving on is left to the delegate.
TEST_F(LaunchScreensTest, GuideWithoutDelegateStaysAfterEnter) {
    auto guide = std::make_shared<UserGuideViewController>();
    show(guide);
    guide->guideViewFinish();
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(window->rootViewController(), guide);
}

TEST_F(LaunchScreensTest, GuidePageOfAnOffset) {
    struct Case {
        double offset, width;
        int page;
    };
    // The page changes only once a full width has been passed: 374.9 is still page 0, 375 is page
    // 1. The sign of the offset is dropped, so -375 also gives 1, and a negative width counts as
    // no width.
    const Case cases[] = {
        {0, 375, 0}, {374.9, 375, 0}, {375, 375, 1}, {1125, 375, 3}, {-375, 375, 1},
        // A scroll view without width (not laid out yet) gives the first page, no division by zero.
        {100, 0, 0}, {0, 0, 0}, {100, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserGuideViewController::pageForOffset(c.offset, c.width), c.page) << c.offset << " / " << c.width;

    auto guide = std::make_shared<UserGuideViewController>();
    show(guide);
    // The same rule through the controller: an offset of 200 over a width of 0 must leave the
    // first dot current.
    guide->scrollView()->setFrame(platform::Rect(0, 0, 0, 667));
    guide->scrollView()->setContentOffset({200, 0});
    guide->scrollViewDidEndDecelerating(*guide->scrollView());
    EXPECT_EQ(guide->pageControl()->currentPage(), 0);
}

// A player that reports what it is asked and can be told to end or become ready.
class FakePlayer : public MediaPlayer {
public:
    explicit FakePlayer(std::string url) : url_(std::move(url)) {}
    void play() override {
        playing_ = true;
        calls.push_back("play");
    }
    void pause() override {
        playing_ = false;
        calls.push_back("pause");
    }
    // The position is cut to whole seconds to keep the recorded text simple, so "seek 0" stands
    // for any target below one second.
    void seek(double s) override { calls.push_back("seek " + std::to_string(static_cast<int>(s))); }
    double currentTime() const override { return 0; }
    double duration() const override { return 3; }
    bool isPlaying() const override { return playing_; }
    Status status() const override { return status_; }
    std::string url() const override { return url_; }
    std::shared_ptr<const platform::Image> currentFrame() const override { return nullptr; }
    // The status is stored before the report, so an observer that asks status() from its callback
    // already sees ReadyToPlay.
    void becomeReady() {
        status_ = Status::ReadyToPlay;
        notifyStatus(status_);
    }
    // Playing is cleared before the report: an observer that calls play() in its callback then
    // leaves the player playing, where the reverse order would overwrite that.
    void end() {
        playing_ = false;
        notifyEnd();
    }
    // Play, pause and seek in the order they were asked for; tests compare the whole list, so an
    // extra call fails them too.
    std::vector<std::string> calls;

private:
    std::string url_;
    Status status_ = Status::Unknown;
    bool playing_ = false;
};

// Replaces the media engine with FakePlayer. The factory must be in place before a controller
// loads its view, because that is when the player is created.
class FirstLaunchVideoTest : public LaunchScreensTest {
protected:
    void SetUp() override {
        LaunchScreensTest::SetUp();
        MediaPlayer::setFactory([this](const std::string& url) {
            player = std::make_shared<FakePlayer>(url);
            return player;
        });
    }
    // The player made last. Sharing ownership keeps it usable after its controller has gone.
    std::shared_ptr<FakePlayer> player;
};

TEST_F(FirstLaunchVideoTest, BundleVideoByScreenHeight) {
    // Only the 480-point height takes the video of its own; the three taller screens share one.
    for (const auto& [height, name] : {std::pair{480.0, "headerVideo4Size"}, {568.0, "headerVideo"}, {667.0, "headerVideo"},
                                       {736.0, "headerVideo"}}) {
        platform::Screen::set({320, height}, 2);
        EXPECT_STREQ(KSCarCameraFirstLaunchVideoViewController::videoName(), name) << height;
        const auto path = platform::Bundle::pathForResource(name, "mp4");
        ASSERT_TRUE(path) << name;
        auto video = std::make_shared<KSCarCameraFirstLaunchVideoViewController>();
        // Asking for the view loads it, which creates the player and its layer without any window.
        video->view();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->url(), "file://" + *path);
        ASSERT_TRUE(video->playerLayer());
        EXPECT_EQ(video->playerLayer()->player, video->player());
        EXPECT_EQ(video->playerLayer()->frame(), video->view().bounds());
    }
}

TEST_F(FirstLaunchVideoTest, PlaysWhenReadyAndLoopsWithoutEnd) {
    auto video = std::make_shared<KSCarCameraFirstLaunchVideoViewController>();
    show(video);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->calls.empty());
    player->becomeReady();
    EXPECT_EQ(player->calls, (std::vector<std::string>{"play"}));
    for (int loop = 0; loop < 3; ++loop) player->end();
    // Each end adds a seek and a play, in that order: one first play plus three pairs makes seven
    // entries.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"play", "seek 0", "play", "seek 0", "play", "seek 0", "play"}));
    // The screen goes: the player is paused.
    auto weakPlayer = std::weak_ptr<FakePlayer>(player);
    window->setRootViewController(std::make_shared<platform::ViewController>());
    // With the root replaced, this drops the test's own reference to the controller. The player
    // lives on through the fixture, so its last call can still be read.
    video.reset();
    ASSERT_FALSE(weakPlayer.expired());
    EXPECT_EQ(player->calls.back(), "pause");
    // A late report from the player reaches nobody.
    player->end();
}

TEST_F(FirstLaunchVideoTest, ButtonLookAndStatusBar) {
    auto video = std::make_shared<KSCarCameraFirstLaunchVideoViewController>();
    EXPECT_FALSE(video->isViewLoaded());
    auto& button = video->bottomButton();
    // The first access loads the view; the button lies above the video.
    EXPECT_TRUE(video->isViewLoaded());
    // A second access must return the same button, not build another one.
    EXPECT_EQ(&video->bottomButton(), &button);
    EXPECT_EQ(video->view().subviews().back().get(), &button);
    // The button keeps 20 points from the sides and the bottom: y is 667 - 44 - 20 = 603 and the
    // width 375 - 40 = 335.
    EXPECT_EQ(button.frame(), platform::Rect(20, 667 - 44 - 20, 375 - 40, 44));
    EXPECT_EQ(button.buttonType(), platform::ButtonType::System);
    EXPECT_DOUBLE_EQ(button.layer().borderWidth(), 1.5);
    EXPECT_DOUBLE_EQ(button.layer().cornerRadius(), 5);
    EXPECT_EQ(button.layer().borderColor(), platform::Color::white(180.0 / 255.0));
    EXPECT_EQ(button.titleForState(platform::StateNormal), platform::Localization::string("use_at_once"));
    EXPECT_EQ(video->view().backgroundColor(), platform::Color::blackColor());

    show(video);
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    // Pressing turns the border dark; dragging off turns it back; dragging on again darkens it.
    const auto centre = TestDriver::centerOf(button);
    // Single touch phases are sent instead of a tap, so the border can be read while the finger is
    // still down.
    window->sendTouch(platform::TouchPhase::Began, centre);
    EXPECT_EQ(button.layer().borderColor(), platform::Color::white(90.0 / 255.0));
    // 200 points above the centre is well outside a button 44 points high.
    window->sendTouch(platform::TouchPhase::Moved, {centre.x, centre.y - 200});
    EXPECT_EQ(button.layer().borderColor(), platform::Color::white(180.0 / 255.0));
    window->sendTouch(platform::TouchPhase::Moved, centre);
    EXPECT_EQ(button.layer().borderColor(), platform::Color::white(90.0 / 255.0));
    // Cancelled, not Ended, so the gesture closes without counting as a press.
    window->sendTouch(platform::TouchPhase::Cancelled, centre);

    window->setRootViewController(std::make_shared<platform::ViewController>());
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
}

// The bundle video through the media engine: it opens, plays and starts again at its end.
TEST_F(LaunchScreensTest, BundleVideoPlaysThroughTheMediaEngine) {
    // The engine's threads and reports run on real time.
    platform::RunLoop::main().setVirtualTime(false);
    // This test uses the base fixture, which installs no factory, so the controller gets a real
    // player.
    auto video = std::make_shared<KSCarCameraFirstLaunchVideoViewController>();
    show(video);
    auto player = video->player();
    ASSERT_TRUE(player);
    ASSERT_TRUE(ShellFixture::waitFor([&] { return player->status() != MediaPlayer::Status::Unknown; }));
    // Only a failure that names OpenGL skips the test, as a machine may lack it; any other failure
    // reaches the assertion below and fails.
    if (player->status() == MediaPlayer::Status::Failed && player->error() &&
        player->error()->description.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << player->error()->description;
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay) << (player->error() ? player->error()->description : "");
    EXPECT_NEAR(player->duration(), 3.0, 0.2);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return player->currentFrame() != nullptr; }, std::chrono::seconds(20)));
    // Past the end of the 3-second clip it is playing again from the start.
    int ends = 0;
    // This observer stands beside the controller's own, which does the looping; the test only
    // counts.
    player->addEndObserver([&] { ++ends; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ends >= 1; }, std::chrono::seconds(30)));
    // Polls because playback need not have resumed at the moment the end is reported.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return player->isPlaying(); }, std::chrono::seconds(5)));
    // ... and reaches its end again.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return ends >= 2; }, std::chrono::seconds(30)));
    window->setRootViewController(std::make_shared<platform::ViewController>());
    video.reset();
}

}  // namespace
