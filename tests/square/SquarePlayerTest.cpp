// The network video player: readiness by network (Wi-Fi plays, mobile data asks first), the
// buffer bar, slider and labels for known, zero and unknown durations, the stall spinner and
// when keeping up may resume, sharing, full screen; and end to end with the platform's player
// fetching a clip from server-sim: it plays, and the play button and the share sheet pause it in
// place, on the picture it showed, until play or the sheet's cancel.
#include "SquareFixture.h"

#include <cmath>
#include <limits>

#include "media/KSPlatformMediaPlayer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "share/KSShareView.h"
#include "square/KSCarCameraNetworkVideoDetailViewController.h"
#include "support/NumberedPictures.h"

namespace square_tests {
namespace {

using platform::MediaPlayer;
using Player = KSCarCameraNetworkVideoDetailViewController;
using platform::L;
// A duration the item doesn't know yet may come as 0, NaN or infinity; the tests feed all three,
// so no division by the duration may reach the screen unchecked.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A network item whose state the test sets; it records what the screen asked of it.
class FakeStreamPlayer : public MediaPlayer {
public:
    explicit FakeStreamPlayer(std::string url) : url_(std::move(url)) {}
    // The counter goes up with each call, even when already playing, so a test can tell a repeated
    // play() from a state that simply stayed true.
    void play() override { playing = true, ++plays; }
    void pause() override { playing = false, ++pauses; }
    // The seek takes effect at once: the next currentTime() returns the new position, with no
    // completion to wait for.
    void seek(double s) override { seeks.push_back(s), time = s; }
    double currentTime() const override { return time; }
    double duration() const override { return length; }
    bool isPlaying() const override { return playing; }
    Status status() const override { return status_; }
    std::string url() const override { return url_; }
    // There is no picture here, so the tests that look at frames need the real player.
    std::shared_ptr<const platform::Image> currentFrame() const override { return nullptr; }
    std::vector<TimeRange> loadedTimeRanges() const override { return ranges; }
    bool isPlaybackBufferEmpty() const override { return empty; }
    // Derived from the same flag as the empty buffer, so the two answers can't contradict each
    // other.
    bool isPlaybackLikelyToKeepUp() const override { return !empty; }
    // The new status is stored before observers are told, so one that reads status() inside its
    // callback sees the new value. The setters below keep the same order.
    void report(Status s) { status_ = s, notifyStatus(s); }
    void setLoaded(std::vector<TimeRange> r) { ranges = std::move(r), notifyProperty(kLoadedTimeRangesKey); }
    void stall() { empty = true, notifyProperty(kPlaybackBufferEmptyKey); }
    void keepUp() { empty = false, notifyProperty(kPlaybackLikelyToKeepUpKey); }
    // Playing is already false when the end is announced, and neither play() nor pause() is
    // called, so the counters stay as they were.
    void finish() { playing = false, notifyEnd(); }

    // A length of 0 stands for an unknown duration until the test sets one.
    double time = 0, length = 0;
    bool playing = false, empty = false;
    int plays = 0, pauses = 0;
    std::vector<double> seeks;
    std::vector<TimeRange> ranges;

private:
    std::string url_;
    Status status_ = Status::Unknown;
};

// Puts a navigation stack in the window and decides which player the screen gets. A test opens the
// screen with open(), then drives it through the fake item, or waits on the real one when
// realPlayer is set.
class SquarePlayerTest : public SquareFixture {
protected:
    void SetUp() override {
        SquareFixture::SetUp();
        // The lambda runs when a screen asks for its player, so realPlayer is read then and may
        // still be changed after SetUp. Each call replaces fake: after a second open() it refers
        // to the newest screen's item, not the earlier one's.
        MediaPlayer::setFactory([this](const std::string& url) -> std::shared_ptr<MediaPlayer> {
            if (realPlayer) return KSPlatformMediaPlayer::create(url);
            fake = std::make_shared<FakeStreamPlayer>(url);
            return fake;
        });
        root = std::make_shared<platform::ViewController>();
        nav = std::make_shared<KSBaseNavigationController>(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        TestDriver::settle();
    }
    void TearDown() override {
        // The factory captured this fixture, so it is removed before the fixture's members go.
        MediaPlayer::setFactory(nullptr);
        // An empty controller takes over the window first, so that the window no longer shows the
        // navigation stack when nav and root are released.
        window->setRootViewController(std::make_shared<platform::ViewController>());
        nav.reset();
        root.reset();
        fake.reset();
        TestDriver::settle();
        SquareFixture::TearDown();
    }
    // Opens the screen with fixed address and title; only the share link varies. The item's status
    // is still Unknown on return, as the fake reports nothing by itself, so the test decides when
    // it becomes ready.
    std::shared_ptr<Player> open(const std::string& share = "http://x/share/video/1") {
        auto player = Player::pushOn(nav.get(), std::string("http://media.dashcam-cloud.example/static/video-1.mp4"),
                                     std::string("Road clip 1"), share);
        // One second lets the push animation end before the test touches the screen.
        advance(1);
        return player;
    }
    // Turns the button's picture back into its name by comparing it with the two candidates, so a
    // failed check prints a readable name; "?" means it shows neither.
    static std::string imageName(const platform::Button& b) {
        const auto shown = b.imageForState(platform::StateNormal);
        for (const char* name : {"icon_play", "icon_stop"})
            if (shown == platform::Picture::named(name)) return name;
        return "?";
    }
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<KSBaseNavigationController> nav;
    std::shared_ptr<FakeStreamPlayer> fake;
    // Must be set before the screen is opened, since the factory reads it at that moment.
    bool realPlayer = false;
};

TEST_F(SquarePlayerTest, OnWiFiTheVideoStartsByItselfOnceReady) {
    auto player = open();
    EXPECT_EQ(player->playerStatus(), Player::kStatusNotReady);
    EXPECT_TRUE(player->hidesBottomBarWhenPushed());
    fake->report(MediaPlayer::Status::ReadyToPlay);
    // No time is advanced after the report: the screen has to react within the notification
    // itself.
    EXPECT_EQ(player->playerStatus(), Player::kStatusPlaying);
    EXPECT_TRUE(fake->playing);
}

TEST_F(SquarePlayerTest, OnMobileDataTheWarningComesFirst) {
    // 0 answers "continue" and 1 answers "no"; each round opens a new screen with a new item.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        setNetwork(platform::NetworkStatus::ViaWWAN);
        auto player = open();
        fake->report(MediaPlayer::Status::ReadyToPlay);
        // Time for the warning to come up before it is looked for by its text.
        advance(0.5);
        EXPECT_EQ(player->playerStatus(), Player::kStatusPaused);
        EXPECT_FALSE(fake->playing);
        ASSERT_NE(TestDriver::findByText(L("look_video_will_use_more_4G")), nullptr);
        if (answer == 0) screenshot("player-mobile-data-warning");
        ASSERT_TRUE(TestDriver::tapText(answer == 0 ? L("app_continue") : L("album_no")));
        advance(1);
        if (answer == 0) {
            EXPECT_TRUE(fake->playing);
            EXPECT_EQ(player->playerStatus(), Player::kStatusPlaying);
            EXPECT_EQ(nav->topViewController(), player.get());
            // After "continue" the screen stays, so the test pops it to start the next round from
            // the root. After "no" the screen leaves by itself, which the other branch checks.
            nav->popViewController(false);
            advance(1);
        } else {
            EXPECT_FALSE(fake->playing);
            EXPECT_EQ(nav->topViewController(), root.get());
        }
    }
    // Offline when ready: nothing starts.
    setNetwork(platform::NetworkStatus::NotReachable);
    auto player = open();
    fake->report(MediaPlayer::Status::ReadyToPlay);
    EXPECT_FALSE(fake->playing);
    EXPECT_EQ(player->playerStatus(), Player::kStatusPaused);
    EXPECT_EQ(TestDriver::findByText(L("look_video_will_use_more_4G")), nullptr);
    // A failed item leaves the buttons inactive.
    auto failed = open();
    // By now fake is the second screen's item; the offline one lies beneath it and hears nothing
    // of this failure.
    fake->report(MediaPlayer::Status::Failed);
    EXPECT_EQ(failed->playerStatus(), Player::kStatusNotReady);
}

// Keeping up after a stall resumes only what was playing.
TEST_F(SquarePlayerTest, KeepingUpResumesOnlyPlaybackThatWasRunning) {
    struct Case {
        const char* name;
        platform::NetworkStatus network;
        bool userPauses;
        bool resumes;
    };
    // The three rows differ in why the video is or isn't running before the stall; only the first
    // was running, so only it may resume.
    for (const Case& c : {Case{"playing on Wi-Fi", platform::NetworkStatus::ViaWiFi, false, true},
                          Case{"paused by the user", platform::NetworkStatus::ViaWiFi, true, false},
                          Case{"warning still open", platform::NetworkStatus::ViaWWAN, false, false}}) {
        SCOPED_TRACE(c.name);
        setNetwork(c.network);
        auto player = open();
        fake->report(MediaPlayer::Status::ReadyToPlay);
        if (c.userPauses) player->pause();
        // Counting from here leaves out the play() that started the video, so the check below sees
        // only what keeping up caused.
        const int plays = fake->plays;
        // Set directly rather than through pause(), as the user did not pause. The item now says
        // "not playing" in all three cases, so its isPlaying() can't tell the screen whether to
        // resume; the screen must remember that itself.
        fake->playing = false;  // the stream ran dry
        fake->stall();
        ASSERT_TRUE(player->waitingActivityView()->isAnimating());
        fake->keepUp();
        EXPECT_FALSE(player->waitingActivityView()->isAnimating());
        EXPECT_EQ(fake->playing, c.resumes);
        EXPECT_EQ(fake->plays, plays + (c.resumes ? 1 : 0));
        // An open warning is answered "no", which also closes the screen; otherwise the test pops
        // it, so each case starts from the root.
        if (player->mobileDataAlert()) {
            TestDriver::tapText(L("album_no"));
            advance(1);
        } else {
            nav->popViewController(false);
            advance(1);
        }
    }
}

// An item that fails once ready (its transfer lost for good) stops at once, whatever was under
// way: the picture holds, the spinner goes, the play buttons show the play image and stay
// inactive, the slider takes no drag. Then nothing the user does, and no late report, makes it
// play or look playing: the share sheet and its cancel, the activity sheet, an end of playback, a
// slider drag, the mobile-data warning's "continue", a tap on play.
TEST_F(SquarePlayerTest, AnItemLostForGoodStopsAtOnceAndNothingMakesItPlayOrLookPlaying) {
    struct Case {
        const char* name;
        platform::NetworkStatus network;
        // Takes the player as an argument because the table is built before any screen is opened.
        std::function<void(Player&)> before;  // under way when it fails
    };
    auto& app = platform::Application::shared();
    // Worked out anew at each call, so it follows the slider's current place.
    auto sliderCentre = [](Player& p) { return TestDriver::centerOf(*p.barProgressSlider()); };
    const std::vector<Case> cases = {
        {"playing", platform::NetworkStatus::ViaWiFi, [](Player&) {}},
        {"stalled", platform::NetworkStatus::ViaWiFi,
         [this](Player& p) {
             // Reads fake through the fixture when it runs, which is after open() has made this
             // case's item.
             fake->stall();
             EXPECT_TRUE(p.waitingActivityView()->isAnimating()) << "the stall shows the spinner";
         }},
        {"a slider drag held", platform::NetworkStatus::ViaWiFi,
         [&](Player& p) { app.sendTouch(platform::TouchPhase::Began, sliderCentre(p), 0); }},
        {"the share sheet open", platform::NetworkStatus::ViaWiFi,
         [](Player&) { ASSERT_TRUE(TestDriver::tapIdentifier("player.share")); }},
        {"the mobile-data warning open", platform::NetworkStatus::ViaWWAN, [](Player&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNetwork(c.network);
        auto player = open();
        fake->report(MediaPlayer::Status::ReadyToPlay);
        advance(0.5);
        c.before(*player);
        fake->report(MediaPlayer::Status::Failed);
        // Taken after the failure, so the play() that started the video doesn't count and any
        // later one does.
        const int plays = fake->plays;
        // Run after every step below. Comparing the count as well as the state also catches a
        // play() that is followed at once by a pause.
        auto expectStopped = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_FALSE(fake->playing);
            EXPECT_EQ(fake->plays, plays) << "nothing plays";
            EXPECT_EQ(player->playerStatus(), Player::kStatusNotReady);
            EXPECT_EQ(imageName(*player->playButton()), "icon_play");
            EXPECT_EQ(imageName(*player->barPlayButton()), "icon_play");
            EXPECT_FALSE(player->waitingActivityView()->isAnimating());
            EXPECT_FALSE(player->barProgressSlider()->isEnabled());
        };
        expectStopped("the failure");
        // The name is made a std::string so that the text is compared, not two pointers.
        if (c.name == std::string("a slider drag held")) {
            app.sendTouch(platform::TouchPhase::Moved, {sliderCentre(*player).x + 60, sliderCentre(*player).y}, 0);
            app.sendTouch(platform::TouchPhase::Ended, {sliderCentre(*player).x + 60, sliderCentre(*player).y}, 0);
            expectStopped("the drag's end");
        }
        if (c.name == std::string("the share sheet open")) {
            ASSERT_TRUE(TestDriver::tapIdentifier("share.dismiss"));
            advance(1);
            expectStopped("the sheet's cancel");
        }
        // On a ready item this answer starts the video, as OnMobileDataTheWarningComesFirst shows;
        // on a failed one it may only close the warning.
        if (player->mobileDataAlert()) {
            ASSERT_TRUE(TestDriver::tapText(L("app_continue")));
            advance(1);
            expectStopped("the warning's continue");
        }
        fake->stall();
        expectStopped("a stall told late");
        fake->finish();
        expectStopped("an end of playback");
        // Sharing still works on a failed item. The sheet pauses and its cancel resumes a running
        // video, so this checks that the cancel has nothing to resume.
        ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
        advance(1);
        ASSERT_TRUE(TestDriver::tapIdentifier("share.dismiss"));
        advance(1);
        expectStopped("the share sheet and its cancel");
        ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
        advance(1);
        ASSERT_TRUE(TestDriver::tapIdentifier("share.share_bar_more"));
        advance(1);
        ASSERT_TRUE(TestDriver::tapIdentifier("activity.cancel"));
        advance(1);
        expectStopped("the activity sheet");
        // The fake logs each seek, so an unchanged count proves that the drag never reached the
        // item.
        const std::size_t seeks = fake->seeks.size();
        TestDriver::drag(sliderCentre(*player), {sliderCentre(*player).x + 60, sliderCentre(*player).y}, 5, 0.2);
        EXPECT_EQ(fake->seeks.size(), seeks) << "the slider takes no drag";
        expectStopped("a slider drag");
        // The tap has to land on the button, so it must still be on screen; only its effect is
        // missing.
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        expectStopped("a tap on play");
        if (c.name == std::string("stalled")) screenshot("player-failed-while-stalled");
        nav->popViewController(false);
        advance(1);
    }
}

TEST_F(SquarePlayerTest, TheBufferBarIsTheFirstLoadedRangeOverTheDuration) {
    struct Row {
        std::vector<MediaPlayer::TimeRange> ranges;
        double duration, bar;
    };
    // Each range is a start and a length, and the bar is the end of the first one over the
    // duration: {10, 20} ends at 30, so 30 / 100 = 0.3, and the later {50, 10} is ignored. 150 /
    // 100 is capped at 1. No range, an endless range, or a duration that is zero, negative, NaN or
    // infinite gives 0.
    const Row rows[] = {
        {{{0, 30}}, 100, 0.3},          {{{10, 20}, {50, 10}}, 100, 0.3}, {{}, 100, 0},
        {{{0, 30}}, 0, 0},              {{{0, 30}}, kNaN, 0},             {{{0, 30}}, kInf, 0},
        {{{0, 150}}, 100, 1},           {{{0, kInf}}, 100, 0},            {{{0, 30}}, -5, 0},
    };
    for (const auto& r : rows) {
        const double bar = Player::bufferProgress(r.ranges, r.duration);
        EXPECT_TRUE(std::isfinite(bar));
        EXPECT_NEAR(bar, r.bar, 1e-9) << r.duration;
    }
    // On screen: 30 s of a 100 s video loaded from the start shows 0.3 of the bar.
    auto player = open();
    // The length is set before the item reports ready, and the ranges come after it, so the bar
    // has a duration to divide by when it is told of them.
    fake->length = 100;
    fake->report(MediaPlayer::Status::ReadyToPlay);
    fake->setLoaded({{0, 30}});
    advance(1);
    EXPECT_NEAR(player->barBufferProgressView()->progress(), 0.3, 1e-9);
    // The bar lies inside the slider, 4 points narrower, centred.
    auto* bar = player->barBufferProgressView();
    auto slider = player->barProgressSlider();
    EXPECT_EQ(bar->superview(), slider.get());
    EXPECT_NEAR(bar->frame().size.width, slider->bounds().size.width - 4, 1e-9);
    // 2 points on the left and 4 fewer in width leave 2 on the right, which is what centres it.
    EXPECT_NEAR(bar->frame().origin.x, 2, 1e-9);
}

TEST_F(SquarePlayerTest, TicksReadTheDurationEachTimeAndStayAtZeroWhileItIsUnknown) {
    auto player = open();
    fake->report(MediaPlayer::Status::ReadyToPlay);
    for (double unknown : {0.0, kNaN, kInf}) {
        fake->length = unknown;
        // A time other than zero makes the check count: 12 / 0 would be infinite, and an infinite
        // length less 12 would leave no time that a label can show.
        fake->time = 12;
        advance(1);
        EXPECT_EQ(player->barProgressSlider()->value(), 0);
        EXPECT_EQ(player->barTimeRemaindingLabel()->text(), "00:00");
    }
    // Once the item knows its length, the next tick uses it.
    fake->length = 100;
    fake->time = 10;
    advance(1);
    // 10 / 100 = 0.1 of the slider; 10 s played reads 00:10, and the 90 s left read 01:30.
    EXPECT_NEAR(player->barProgressSlider()->value(), 0.1, 1e-6);
    EXPECT_EQ(player->barTimePlayedLabel()->text(), "00:10");
    EXPECT_EQ(player->barTimeRemaindingLabel()->text(), "01:30");
    // A stall's spinner stays while the video's time stands, however long; the first tick once
    // the time moves on ends it.
    fake->stall();
    EXPECT_TRUE(player->waitingActivityView()->isAnimating());
    advance(3);
    EXPECT_TRUE(player->waitingActivityView()->isAnimating());
    // The buffer is still empty, as keepUp() was never called: the time moving from 10 to 11 is
    // enough to end the spinner.
    fake->time = 11;
    advance(1);
    EXPECT_FALSE(player->waitingActivityView()->isAnimating());
}

TEST_F(SquarePlayerTest, SharingPausesAndResumesAsTheSheetCloses) {
    auto player = open();
    fake->report(MediaPlayer::Status::ReadyToPlay);
    ASSERT_TRUE(fake->playing);
    player->clickShareButton(*player->shareButton());
    advance(1);
    EXPECT_FALSE(fake->playing);
    // The sheet is one shared object, so this reference also serves for the later rounds of
    // sharing in this test.
    auto& sheet = KSShareView::shareInstance();
    EXPECT_EQ(sheet.shareType(), 2u);
    EXPECT_EQ(sheet.shareURL(), std::optional<std::string>("http://x/share/video/1"));
    EXPECT_EQ(sheet.title(), std::optional<std::string>(L("album_kestro_recorder_share")));
    EXPECT_EQ(sheet.text(), std::optional<std::string>("Road clip 1"));
    EXPECT_EQ(sheet.titleLabel().text(), L("album_share_video"));
    screenshot("player-share-sheet");
    // The dimmed area closes the sheet: playback resumes.
    player->shareViewCancelShare(sheet);
    EXPECT_TRUE(fake->playing);

    // "More": the system sheet with the share link, Weibo left out; closing it resumes.
    player->clickShareButton(*player->shareButton());
    EXPECT_FALSE(fake->playing);
    player->shareViewMoreButtonClicked(sheet);
    advance(1);
    // The cast gives null when nothing, or another kind of controller, is presented, so the
    // assertion below covers both.
    auto* activity = dynamic_cast<platform::ActivityViewController*>(player->presentedViewController());
    ASSERT_NE(activity, nullptr);
    ASSERT_EQ(activity->activityItems().size(), 1u);
    EXPECT_EQ(std::get<platform::ActivityURL>(activity->activityItems()[0]).absoluteString, "http://x/share/video/1");
    EXPECT_EQ(activity->excludedActivityTypes, std::vector<std::string>{platform::ActivityType::PostToWeibo});
    ASSERT_TRUE(activity->completionWithItemsHandler);
    // The handler is called by hand with "not completed": resuming must not depend on the user
    // having really shared something.
    activity->completionWithItemsHandler(std::nullopt, false, {}, std::nullopt);
    EXPECT_TRUE(fake->playing);
    // Calling the handler doesn't close the sheet, so the test dismisses it itself.
    player->dismissViewController(false);
    advance(1);

    // Paused before sharing: nothing resumes.
    player->pause();
    player->clickShareButton(*player->shareButton());
    player->shareViewCancelShare(sheet);
    EXPECT_FALSE(fake->playing);
}

TEST_F(SquarePlayerTest, WithoutAShareLinkMoreSharesTheVideosOwnAddress) {
    // Set before the activity sheet is built, since the version decides which of its two
    // completions the screen fills in.
    platform::Device::setSystemVersion("7.1");
    auto player = open("");
    fake->report(MediaPlayer::Status::ReadyToPlay);
    player->clickShareButton(*player->shareButton());
    player->shareViewMoreButtonClicked(KSShareView::shareInstance());
    advance(1);
    auto* activity = dynamic_cast<platform::ActivityViewController*>(player->presentedViewController());
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(std::get<platform::ActivityURL>(activity->activityItems()[0]).absoluteString,
              "http://media.dashcam-cloud.example/static/video-1.mp4");
    // Below system version 8 the older completion is the one called.
    ASSERT_TRUE(activity->completionHandler);
    EXPECT_FALSE(activity->completionWithItemsHandler);
    activity->completionHandler(std::nullopt, false);
    EXPECT_TRUE(fake->playing);
    player->dismissViewController(false);
    advance(1);
    // Takes the override away again so that later tests see the usual version.
    platform::Device::setSystemVersion(std::nullopt);
}

TEST_F(SquarePlayerTest, FullScreenKeepsTheSpinnerOnThePictureAndTheBarInTheSlider) {
    auto player = open();
    fake->report(MediaPlayer::Status::ReadyToPlay);
    advance(0.1);  // playing started: a tick
    fake->stall();
    player->clickFullScreenButton(*player->fullScreenButton());
    // The fake's time stays at 0 through the change of layout, so only a fault of the layout could
    // end the spinner.
    advance(1);
    EXPECT_TRUE(player->waitingActivityView()->isAnimating()) << "the time stands: no tick";
    const platform::Rect picture = player->playerLayer()->frame();
    const platform::Point centre = player->waitingActivityView()->center();
    EXPECT_NEAR(centre.x, picture.size.width / 2, 0.5);
    // The spinner's centre is the picture's top plus half its height: a picture at y 100 and 200
    // high puts it at 200.
    EXPECT_NEAR(centre.y, picture.origin.y + picture.size.height / 2, 0.5);
    auto slider = player->barProgressSlider();
    // The slider has a new width in full screen; the bar must have followed it and still be 4
    // points narrower.
    EXPECT_NEAR(player->barBufferProgressView()->frame().size.width, slider->bounds().size.width - 4, 1e-6);
    screenshot("player-full-screen-stalled");
    player->clickExitFullScreenButton(*player->fullScreenButton());
    advance(1);
}

// End to end: the platform's player fetches the clip from server-sim and, on Wi-Fi, plays it.
TEST_F(SquarePlayerTest, ASquareVideoPlaysFromTheServerOnWiFi) {
    realPlayer = true;
    KSPlatformMediaPlayer::install();
    // From here on fake stays null in this test, so the screen is observed only through its own
    // state and its item.
    MediaPlayer::setFactory([](const std::string& url) -> std::shared_ptr<MediaPlayer> {
        return KSPlatformMediaPlayer::create(url);
    });
    auto player = open();
    // The fetch takes real time, so the test waits for a condition with a limit instead of
    // advancing by a fixed step.
    ASSERT_TRUE(pumpUntil([&] { return player->playerStatus() == Player::kStatusPlaying; }, std::chrono::seconds(60)));
    EXPECT_NEAR(player->barBufferProgressView()->progress(), 1.0, 1e-9);
    // The status can turn to playing before a first picture is decoded, so the picture is waited
    // for separately, before the screenshot.
    ASSERT_TRUE(pumpUntil([&] { return player->playerItem()->currentFrame() != nullptr; }, std::chrono::seconds(30)));
    advance(2);
    screenshot("player-playing");
    // Looks for the clip's path among the requests that the server saw, which proves that the
    // video came over the network and not from somewhere local.
    bool fetched = false;
    for (const auto& r : server.requests())
        if (r.path == "/static/video-1.mp4") fetched = true;
    EXPECT_TRUE(fetched);
    player->pause();
    nav->popViewController(false);
    advance(1);
}

TEST_F(SquarePlayerTest, ThePlayButtonAndTheShareSheetPauseTheVideoOnItsPictureUntilPlayOrCancel) {
    realPlayer = true;
    const std::string clip = (std::filesystem::path(home()) / "numbered.mp4").string();
    // The clip must be on disk before the server is pointed at it, and both must be done before
    // the screen opens and fetches it.
    ASSERT_TRUE(sim::SampleMedia::writeFile(clip, testing_support::numberedClipOptions(12)));
    ASSERT_TRUE(server.setClipFile(clip));
    // open() would ask for its fixed video-1 address, so the screen is pushed directly with the
    // clip's own.
    auto player = Player::pushOn(nav.get(), std::string("http://media.dashcam-cloud.example/static/clip.mp4"),
                                 std::string("Numbered clip"), std::string("http://x/share/video/9"));
    advance(1);  // the push's animation
    ASSERT_TRUE(pumpUntil([&] { return player->playerStatus() == Player::kStatusPlaying; }, std::chrono::seconds(60)));
    // waitForEngine() belongs to the concrete class; the cast gives null if the factory had handed
    // out the fake.
    auto item = std::dynamic_pointer_cast<KSPlatformMediaPlayer>(player->playerItem());
    ASSERT_TRUE(item);
    // The picture shown, as the number drawn into it, or -1 while there is none, so that waiting
    // for a number simply goes on.
    auto number = [&] {
        const auto frame = item->currentFrame();
        return frame ? testing_support::pictureNumber(*frame) : -1;
    };
    // Held: the same picture and time a second later (playing on would show 25 more pictures).
    auto expectHeld = [&](const char* shot) {
        advance(1);  // the sheet's animation, and a tick of the time labels
        // Lets the engine settle after the pause, so the picture and the time read next belong
        // together.
        item->waitForEngine();
        const int held = number();
        const double time = item->currentTime();
        EXPECT_FALSE(item->isPlaying());
        // At 25 pictures a second, picture 50 belongs to 2.0 s. The tolerance of 0.05 s is a
        // little more than one picture, 0.04 s.
        EXPECT_NEAR(time, held / 25.0, 0.05) << "the time is the picture's";
        // The condition is never true, so this is a plain wait of one second in which a player
        // still running would move on.
        pumpUntil([] { return false; }, std::chrono::seconds(1));
        EXPECT_EQ(number(), held);
        EXPECT_EQ(item->currentTime(), time);
        screenshot(shot);
        return held;
    };
    // Going on: from the picture after the held one, not from where playing on would be.
    auto expectResumedAfter = [&](int held) {
        ASSERT_TRUE(pumpUntil([&] { return number() != held; }));
        EXPECT_GT(number(), held);
        EXPECT_LE(number(), held + 5);
    };
    // Waits until about one second in, so that the held picture can't be confused with the clip's
    // start.
    ASSERT_TRUE(pumpUntil([&] { return number() >= 25; }));

    // The same button pauses and resumes, so the second tap below is the one that plays.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_EQ(player->playerStatus(), Player::kStatusPaused);
    const int paused = expectHeld("player-paused-by-button");
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    expectResumedAfter(paused);

    // Ten pictures further on, the second hold can't pass by still showing the first one's
    // picture.
    ASSERT_TRUE(pumpUntil([&] { return number() >= paused + 10; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
    // The sheet must be up before the hold is measured, as its cancel button is tapped next.
    ASSERT_TRUE(pumpUntil([&] { return TestDriver::find("share.dismiss") != nullptr; }));
    const int shared = expectHeld("player-paused-by-share-sheet");
    ASSERT_TRUE(TestDriver::tapIdentifier("share.dismiss"));
    expectResumedAfter(shared);

    advance(1);  // the sheet's leaving animation
    // Pauses the video, so the screen isn't popped while it plays.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    nav->popViewController(false);
    advance(1);
}

}  // namespace
}  // namespace square_tests
