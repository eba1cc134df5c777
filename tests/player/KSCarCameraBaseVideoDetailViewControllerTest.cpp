// The base video player screen with a fake player on the virtual clock, and once with a real
// file through the platform's player.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "media/KSPlatformMediaPlayer.h"
#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "player/KSCarCameraBaseVideoDetailViewController.h"
#include "player/PlayerScreenFixture.h"
#include "sim/rtsp/SampleMedia.h"

using platform::Application;
using platform::Device;
using platform::DeviceOrientation;
using platform::Picture;
using platform::TestDriver;
using Screen = KSCarCameraBaseVideoDetailViewController;

namespace {

constexpr double kPi = std::numbers::pi;

// What the subclasses add, as little as the tests need: readiness plays the video (as both
// subclasses do), and the hooks are counted.
class PlayerScreen : public Screen {
public:
    // The base class calls this for its player item. The observer holds the screen only weakly, so
    // a player that outlives the screen can neither keep it alive nor call into a dead one.
    void addObserverToPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item) override {
        ++itemsObserved;
        observedItem = item.get();
        std::weak_ptr<PlayerScreen> weak = std::static_pointer_cast<PlayerScreen>(shared_from_this());
        token = item->addStatusObserver([weak, raw = item.get()](platform::MediaPlayer::Status s) {
            // The status travels as an int under "new", the form in which observeValueForKeyPath
            // below reads it.
            if (auto self = weak.lock()) self->observeValueForKeyPath("status", raw, {{"new", static_cast<int>(s)}});
        });
    }
    void observeValueForKeyPath(const std::string& keyPath, platform::MediaPlayer* object,
                                const nlohmann::json& change) override {
        // ReadyToPlay arrives here as 1. A change without "new" reads as 0 and starts nothing.
        if (keyPath == "status" && change.value("new", 0) == 1) {
            // The player status leaves 0 (not ready) for paused before play() takes it on to 1.
            // The tests therefore see 1, never 2, right after a ready report.
            setPlayerStatus(kStatusPaused);
            play();
        }
        // The base class gets every change as well, including the one that has just started the
        // video.
        Screen::observeValueForKeyPath(keyPath, object, change);
    }
    void clickShareButton(platform::Button& sender) override {
        ++shares;
        Screen::clickShareButton(sender);
    }
    int itemsObserved = 0, shares = 0;
    platform::MediaPlayer* observedItem = nullptr;
    platform::MediaPlayer::Token token = 0;
};

class BaseVideoPlayerTest : public PlayerScreenFixture {
protected:
    // The URL has to be set before the push, since the screen asks for its player while it is
    // coming up. On return the fixture's fake is the player of this screen.
    std::shared_ptr<PlayerScreen> open(const std::string& url = "file:///videos/clip.MP4") {
        auto screen = std::make_shared<PlayerScreen>();
        screen->setUrl(url);
        push(screen);
        return screen;
    }
    // Finds the name by comparing the button's picture with what Picture::named returns for each
    // candidate, so it relies on equal results for equal names. Any other picture, or none, gives
    // "?", which matches no expectation.
    static std::string imageName(const platform::Button& b, unsigned state = platform::StateNormal) {
        auto shown = b.imageForState(state);
        for (const char* name : {"icon_play", "icon_play_pre", "icon_stop", "icon_stop_pre"})
            if (shown == Picture::named(name)) return name;
        return "?";
    }
    // The screen refreshes its times once a second, so one tick on the virtual clock is one
    // refresh.
    void tick(int seconds = 1) { advance(seconds); }
};

// Checks the arithmetic through the static progressTexts first, which needs no screen, and then
// that an open screen applies it when its clock ticks.
TEST_F(BaseVideoPlayerTest, LabelsAndSliderFollowTimeAndDuration) {
    struct Row {
        // Position and duration in seconds, as the player would report them; the fraction is the
        // slider's place from 0 to 1.
        double t, d;
        double fraction;
        const char* played;
        const char* remaining;
    };
    // The position rounds to the nearest second, halves up: 59.6 shows as 01:00 and 10.5 as 00:11.
    // The two texts add up to the duration, so at 10.5 of 100 the rest is 100 - 11 = 89, or 01:29.
    // Minutes are not folded into hours: 6000 s is 100:00.
    const Row rows[] = {
        {59.6, 100, 0.596, "01:00", "00:40"},
        {10.5, 100, 0.105, "00:11", "01:29"},
        {0, 100, 0, "00:00", "01:40"},
        {100, 100, 1, "01:40", "00:00"},
        {0, 6000, 0, "00:00", "100:00"},
        // Past the end the remaining time stays at zero and the slider at its end.
        {101.6, 100, 1, "01:42", "00:00"},
        // No known duration: nothing to show.
        {12, 0, 0, "00:00", "00:00"},
        {12, NAN, 0, "00:00", "00:00"},
        {12, INFINITY, 0, "00:00", "00:00"},
        {12, -3, 0, "00:00", "00:00"},
        // A time that is not a number counts as the start.
        {NAN, 100, 0, "00:00", "01:40"},
        {-2, 100, 0, "00:00", "01:40"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.t << " of " << r.d);
        auto texts = Screen::progressTexts(r.t, r.d);
        EXPECT_NEAR(texts.sliderFraction, r.fraction, 1e-6);
        EXPECT_EQ(texts.played, r.played);
        EXPECT_EQ(texts.remaining, r.remaining);
    }

    // On screen: updated as the video's time moves on.
    auto screen = open();
    fake->time = 59.6;
    fake->length = 100;
    // New values in the player alone change nothing on screen; the labels wait for the next tick.
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
    tick();
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "01:00");
    EXPECT_EQ(screen->barTimeRemaindingLabel()->text(), "00:40");
    EXPECT_NEAR(screen->barProgressSlider()->value(), 0.596, 1e-6);
    // While the time stands nothing is updated, whatever the clock does.
    fake->length = 200;
    // The position is still 59.6. Had the ticks refreshed the labels, the new length would show
    // 200 - 60 = 140 s, or 02:20.
    tick(3);
    EXPECT_EQ(screen->barTimeRemaindingLabel()->text(), "00:40");
    // The position has to move too, or the tick would skip the update and the unknown duration
    // would never reach the labels.
    fake->time = 61;
    fake->length = NAN;
    tick();
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
    EXPECT_EQ(screen->barTimeRemaindingLabel()->text(), "00:00");
    EXPECT_EQ(screen->barProgressSlider()->value(), 0);
    screenshot("player-portrait-fake");
}

// Checks the portrait layout on a 375 x 667 screen, and that opening makes one player and hooks
// its item once.
TEST_F(BaseVideoPlayerTest, SetUpLaysThePlayerOutAndCallsTheItemHookOnce) {
    auto screen = open("file:///videos/a%20b.MP4");
    // The escaped space arrives as it was given, and the list holds one entry because only one
    // player was asked for.
    ASSERT_EQ(urls, std::vector<std::string>{"file:///videos/a%20b.MP4"});
    EXPECT_EQ(screen->player(), fake);
    // Player and item are one object here, so an observer on the item hears the player's own
    // status.
    EXPECT_EQ(screen->playerItem(), fake);
    EXPECT_EQ(screen->playerLayer()->player, fake);
    EXPECT_EQ(screen->itemsObserved, 1);
    EXPECT_EQ(screen->observedItem, fake.get());
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    EXPECT_EQ(screen->view().backgroundColor(), platform::Color::rgb255(28, 28, 28));
    // 16:9 picture ending on the middle line; the bar 40 below it, the buttons 144 below.
    EXPECT_EQ(screen->playerLayer()->frame(), platform::Rect(0, 333.5 - 375.0 * 9 / 16, 375, 375.0 * 9 / 16));
    EXPECT_EQ(screen->bottomBarView()->frame(), platform::Rect(0, 373.5, 375, 60));
    EXPECT_DOUBLE_EQ(screen->playButton()->frame().minY(), 477.5);
    EXPECT_DOUBLE_EQ(screen->playButton()->frame().midX(), 187.5);
    EXPECT_DOUBLE_EQ(screen->shareButton()->frame().maxX(), screen->playButton()->frame().minX() - 50);
    EXPECT_DOUBLE_EQ(screen->fullScreenButton()->frame().minX(), screen->playButton()->frame().maxX() + 50);
    EXPECT_DOUBLE_EQ(screen->shareButton()->frame().midY(), screen->playButton()->frame().midY());
    const auto played = screen->barTimePlayedLabel()->frame(), remaining = screen->barTimeRemaindingLabel()->frame();
    EXPECT_DOUBLE_EQ(played.minX(), 5);
    EXPECT_DOUBLE_EQ(remaining.maxX(), 370);
    // Label frames are relative to the bar: 30 is the middle of its height of 60.
    EXPECT_DOUBLE_EQ(played.midY(), 30);
    // The slider takes what the two labels leave, with a gap of 5 on either side.
    EXPECT_EQ(screen->barProgressSlider()->frame(),
              platform::Rect(played.maxX() + 5, played.minY(), remaining.minX() - 5 - played.maxX() - 5, played.height()));
    EXPECT_EQ(screen->barProgressSlider()->thumbImage, Picture::named("ic_point_"));
    // The bar's own play button and the top bar belong to full screen. The top bar is not even
    // created until full screen is first entered, so code that reads it must allow for null.
    EXPECT_FALSE(screen->barPlayButton()->superview());
    EXPECT_FALSE(screen->navBarView());
    // The clear, translucent bar over the dark screen; the tab bar is gone.
    EXPECT_TRUE(nav->navigationBar().isTranslucent());
    EXPECT_EQ(nav->navigationBar().backgroundImage()->size(), platform::Size(1, 1));
    ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
    EXPECT_EQ(screen->shares, 1);
}

// Walks the player status through 0 (not ready), 1 (playing) and 2 (paused). The icon shows what a
// tap will do, not what is going on: stop while playing, play while paused.
TEST_F(BaseVideoPlayerTest, PlayButtonsFollowThePlayerStatus) {
    auto screen = open();
    // Not ready: nothing.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_EQ(fake->plays, 0);
    EXPECT_EQ(screen->playerStatus(), 0u);
    EXPECT_EQ(imageName(*screen->playButton()), "icon_play");
    // Ready: the subclass plays it.
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    EXPECT_EQ(screen->playerStatus(), 1u);
    EXPECT_TRUE(fake->playing);
    // The bar's button is kept in step although it is in no view yet, so it is already right when
    // full screen puts it into the bar.
    for (const auto& b : {screen->playButton(), screen->barPlayButton()}) {
        EXPECT_EQ(imageName(*b), "icon_stop");
        EXPECT_EQ(imageName(*b, platform::StateHighlighted), "icon_stop_pre");
    }
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_EQ(screen->playerStatus(), 2u);
    EXPECT_FALSE(fake->playing);
    for (const auto& b : {screen->playButton(), screen->barPlayButton()}) {
        EXPECT_EQ(imageName(*b), "icon_play");
        EXPECT_EQ(imageName(*b, platform::StateHighlighted), "icon_play_pre");
    }
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_EQ(screen->playerStatus(), 1u);
    EXPECT_TRUE(fake->playing);
}

TEST_F(BaseVideoPlayerTest, DraggingTheSliderSeeksInWholeSecondsAndResumesOnlyWhatPlayed) {
    // The fraction of the duration is cut down to whole seconds, not rounded: half of 61.8 is 30.9
    // and gives 30. An unknown duration or a fraction that is not a number gives no target at all.
    EXPECT_EQ(Screen::seekSeconds(0.5, 61.8), 30.0);
    EXPECT_EQ(Screen::seekSeconds(1.0, 61.8), 61.0);
    EXPECT_EQ(Screen::seekSeconds(0, 61.8), 0.0);
    EXPECT_EQ(Screen::seekSeconds(0.5, 0), std::nullopt);
    EXPECT_EQ(Screen::seekSeconds(0.5, NAN), std::nullopt);
    EXPECT_EQ(Screen::seekSeconds(NAN, 10), std::nullopt);

    auto screen = open();
    fake->length = 61.8;
    auto& slider = *screen->barProgressSlider();
    const auto frame = slider.frame();
    // Starts 14 points inside the slider's left end and finishes at its centre, which is the point
    // held in left. The slider ends at one half, and with a length of 61.8 that means second 30.
    auto dragToMiddle = [&] {
        const auto left = TestDriver::centerOf(slider);
        TestDriver::drag({left.x - frame.width() / 2 + 14, left.y}, left, 5, 0.2);
    };
    struct Case {
        bool playing;
    };
    // The order matters: the first pass makes the player ready and leaves it playing, and the
    // second pauses it from there.
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        fake->seeks.clear();
        if (playing) {
            fake->report(platform::MediaPlayer::Status::ReadyToPlay);
        } else {
            screen->pause();
        }
        const int plays = fake->plays;
        bool pausedDuringDrag = false;
        // Notes at each value change whether the player stands still; the last one counts. The
        // action refers to locals of this pass, so it is taken off again right after the drag,
        // with this as its key.
        slider.addAction(platform::ValueChanged, [&](platform::Control&) { pausedDuringDrag = !fake->playing; }, this);
        dragToMiddle();
        slider.removeActions(this);
        ASSERT_FALSE(fake->seeks.empty());
        EXPECT_EQ(fake->seeks.back(), 30.0);
        // Seeks on the way to the middle are held to whole seconds as well, not just the last one.
        for (double s : fake->seeks) EXPECT_EQ(s, std::floor(s));
        EXPECT_TRUE(pausedDuringDrag);
        EXPECT_EQ(fake->playing, playing);
        // A drag that interrupted playback resumes it exactly once; a paused video gets no play
        // call, not even a short one.
        EXPECT_EQ(fake->plays, plays + (playing ? 1 : 0));
        EXPECT_EQ(screen->playerStatus(), playing ? 1u : 2u);
    }

    // With no known duration a drag seeks nowhere.
    fake->length = 0;
    fake->seeks.clear();
    dragToMiddle();
    EXPECT_TRUE(fake->seeks.empty());
}

// At the end the remaining label takes over the text of the played label, and the played label and
// the slider go back to zero. With the last shown time at 00:42 the remaining label reads 00:42,
// not the length of the clip.
TEST_F(BaseVideoPlayerTest, EndOfPlaybackRewindsAndShowsThePlayedTimeAsRemaining) {
    auto screen = open();
    fake->length = 61.8;
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    fake->time = 42.4;
    // The tick puts 00:42 into the played label, the text that the end then moves across.
    tick();
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:42");
    fake->finish();
    EXPECT_EQ(screen->playerStatus(), 2u);
    EXPECT_EQ(imageName(*screen->playButton()), "icon_play");
    EXPECT_EQ(screen->barProgressSlider()->value(), 0);
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
    EXPECT_EQ(screen->barTimeRemaindingLabel()->text(), "00:42");
    ASSERT_FALSE(fake->seeks.empty());
    EXPECT_EQ(fake->seeks.back(), 0);
    // Play starts it again.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_TRUE(fake->playing);
}

// Full screen turns the background view inside an upright window: its bounds become 667 x 375
// while its frame still fills the 375 x 667 screen. Positions inside it are therefore checked in
// landscape measures.
TEST_F(BaseVideoPlayerTest, FullScreenTurnsThePictureAndLaysTheBarOut) {
    auto screen = open();
    auto& bg = *screen->bgView();
    ASSERT_TRUE(TestDriver::tapIdentifier("player.fullScreen"));
    // The new angle can be read as soon as the turn starts; the 0.3 s are only the animation
    // towards it.
    EXPECT_NEAR(angleOf(bg), kPi / 2, 1e-9);
    EXPECT_NEAR(longestAnimation(bg), 0.3, 1e-9);
    advance(0.3);
    EXPECT_EQ(bg.bounds().size, platform::Size(667, 375));
    EXPECT_NEAR(bg.frame().minX(), 0, 1e-9);
    EXPECT_NEAR(bg.frame().minY(), 0, 1e-9);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    for (const auto& b : {screen->playButton(), screen->shareButton(), screen->fullScreenButton()}) EXPECT_TRUE(b->isHidden());
    ASSERT_TRUE(screen->navBarView());
    EXPECT_EQ(screen->navBarView()->frame(), platform::Rect(0, 0, 667, 30));
    EXPECT_EQ(screen->playerLayer()->frame(), platform::Rect(0, 0, 667, 375));
    // The bar sits on the lower edge of the turned picture: 375 - 60 = 315.
    EXPECT_EQ(screen->bottomBarView()->frame(), platform::Rect(0, 315, 667, 60));
    // Both buttons in the bar take their size from this picture, so the positions below are worked
    // out from it.
    const auto exitSize = Picture::named("ic_fullscreen_exit_nor_")->size();
    EXPECT_EQ(screen->barPlayButton()->superview(), screen->bottomBarView().get());
    EXPECT_EQ(screen->barPlayButton()->frame(), platform::Rect(5, (60 - exitSize.height) / 2, exitSize.width, exitSize.height));
    EXPECT_DOUBLE_EQ(screen->barExitFullScreenButton()->frame().maxX(), 662);
    const auto played = screen->barTimePlayedLabel()->frame();
    // A margin of 5, the play button and a gap of 5 come before the label.
    EXPECT_DOUBLE_EQ(played.minX(), exitSize.width + 10);
    EXPECT_DOUBLE_EQ(screen->barTimeRemaindingLabel()->frame().maxX(), 662 - exitSize.width - 5);
    EXPECT_DOUBLE_EQ(screen->barProgressSlider()->frame().minX(), played.maxX() + 5);
    // From 667 go two labels of equal width, two buttons and six gaps of 5: before, between and
    // after the five items in the row.
    EXPECT_DOUBLE_EQ(screen->barProgressSlider()->frame().width(), 667 - (2 * played.width() + 30 + 2 * exitSize.width));
    screenshot("player-full-screen-fake");

    // Back by the bar's exit button: everything where it was.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.exitFullScreen"));
    EXPECT_NEAR(longestAnimation(bg), 0.3, 1e-9);
    advance(0.3);
    EXPECT_TRUE(bg.transform().isIdentity());
    EXPECT_NEAR(bg.frame().minX(), 0, 1e-9);
    EXPECT_NEAR(bg.frame().minY(), 0, 1e-9);
    EXPECT_EQ(bg.bounds().size, screen->view().bounds().size);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    // The top bar is kept and only hidden after full screen, unlike the two bar buttons, which
    // leave the bar. From now on a non-null navBarView does not mean full screen.
    EXPECT_TRUE(screen->navBarView()->isHidden());
    EXPECT_FALSE(screen->barPlayButton()->superview());
    EXPECT_FALSE(screen->barExitFullScreenButton()->superview());
    EXPECT_EQ(screen->bottomBarView()->frame(), platform::Rect(0, 373.5, 375, 60));
    EXPECT_DOUBLE_EQ(screen->barTimePlayedLabel()->frame().minX(), 5);
    EXPECT_DOUBLE_EQ(screen->barTimeRemaindingLabel()->frame().minX(), screen->barProgressSlider()->frame().maxX() + 5);
    for (const auto& b : {screen->playButton(), screen->shareButton(), screen->fullScreenButton()}) EXPECT_FALSE(b->isHidden());

    // Held in landscape right, the button turns the other way; the top bar's back button leaves.
    Device::setOrientation(DeviceOrientation::FaceUp);
    EXPECT_TRUE(bg.transform().isIdentity());
    Device::setOrientation(DeviceOrientation::LandscapeRight);
    advance(0.3);
    Device::setOrientation(DeviceOrientation::FaceUp);
    EXPECT_NEAR(angleOf(bg), 3 * kPi / 2, 1e-9);
    ASSERT_TRUE(TestDriver::tapIdentifier("player.back"));
    advance(0.3);
    EXPECT_TRUE(bg.transform().isIdentity());
}

// Each step starts from where the one before ended, so the order of the rows is part of the test.
// A turn from or to portrait takes 0.3 s, and one from landscape to landscape, half a circle,
// takes 0.5 s.
TEST_F(BaseVideoPlayerTest, TurningThePhoneTurnsThePicture) {
    auto screen = open();
    auto& bg = *screen->bgView();
    struct Step {
        DeviceOrientation to;
        double angle;     // < 0: the identity
        double duration;  // of the turn
    };
    const Step steps[] = {
        {DeviceOrientation::LandscapeLeft, kPi / 2, 0.3},
        {DeviceOrientation::LandscapeRight, 3 * kPi / 2, 0.5},
        {DeviceOrientation::LandscapeLeft, kPi / 2, 0.5},
        {DeviceOrientation::PortraitUpsideDown, kPi / 2, 0},  // nothing
        {DeviceOrientation::Portrait, -1, 0.3},
        {DeviceOrientation::LandscapeRight, 3 * kPi / 2, 0.3},
        {DeviceOrientation::Portrait, -1, 0.3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.to));
        Device::setOrientation(s.to);
        if (s.angle < 0)
            EXPECT_TRUE(bg.transform().isIdentity());
        else
            EXPECT_NEAR(angleOf(bg), s.angle, 1e-9);
        EXPECT_NEAR(longestAnimation(bg), s.duration, 1e-9);
        // As long as the longest turn, so no animation is left over to be measured in the next
        // step.
        advance(0.5);
        // The frame is the box around the turned view, so it must match the upright screen at
        // every angle.
        const auto f = bg.frame(), v = screen->view().bounds();
        EXPECT_NEAR(f.minX(), v.minX(), 1e-9);
        EXPECT_NEAR(f.minY(), v.minY(), 1e-9);
        EXPECT_NEAR(f.width(), v.width(), 1e-9);
        EXPECT_NEAR(f.height(), v.height(), 1e-9);
    }

    // In the background the phone's turns are not followed; back in front they are again.
    Application::shared().becomeActive();
    Application::shared().resignActive();
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    // The last step left the picture upright, and the turn made in the background has not changed
    // that.
    EXPECT_TRUE(bg.transform().isIdentity());
    Application::shared().becomeActive();
    // The other landscape side is a fresh change of orientation, and its angle cannot be mistaken
    // for the turn that was missed.
    Device::setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_NEAR(angleOf(bg), 3 * kPi / 2, 1e-9);
}

TEST_F(BaseVideoPlayerTest, FullScreenBarsHideAfterFiveSecondsAndTapsToggleThem) {
    auto screen = open();
    // The top bar does not exist before the first full screen, which counts as not shown.
    auto shown = [&] { return screen->navBarView() && screen->navBarView()->frame().minY() == 0; };
    auto barTop = [&] { return screen->bottomBarView()->frame().minY(); };
    // A tap in portrait does nothing.
    ASSERT_TRUE(TestDriver::tapAt({187, 100}));
    EXPECT_EQ(barTop(), 373.5);

    ASSERT_TRUE(TestDriver::tapIdentifier("player.fullScreen"));
    // Entering full screen starts the five seconds; the checks at 4.9 and 5.0 pin the moment from
    // both sides.
    advance(4.9);
    EXPECT_TRUE(shown());
    EXPECT_EQ(barTop(), 315);
    advance(0.1);
    EXPECT_FALSE(shown());
    // Hidden bars lie just outside the picture: the top one its own height of 30 above it, the
    // bottom one at 375. The frames hold these places at once, while the slide still runs.
    EXPECT_EQ(screen->navBarView()->frame().minY(), -30);
    EXPECT_EQ(barTop(), 375);
    advance(0.3);
    screenshot("player-full-screen-bars-hidden");

    // A tap shows them, and they hide again 5 s later.
    ASSERT_TRUE(TestDriver::tapAt({187, 333}));
    EXPECT_TRUE(shown());
    EXPECT_EQ(barTop(), 315);
    advance(4.9);
    EXPECT_TRUE(shown());
    advance(0.1);
    EXPECT_FALSE(shown());
    // A tap on shown bars hides them at once.
    ASSERT_TRUE(TestDriver::tapAt({187, 333}));
    EXPECT_TRUE(shown());
    ASSERT_TRUE(TestDriver::tapAt({187, 333}));
    EXPECT_FALSE(shown());
    // Outlasts any hiding still due from the taps above, so the next tap starts from hidden bars.
    advance(5);

    // The end of a slider drag acts as a tap: shown bars hide at once.
    ASSERT_TRUE(TestDriver::tapAt({187, 333}));
    ASSERT_TRUE(shown());
    advance(0.3);
    auto& slider = *screen->barProgressSlider();
    const auto c = TestDriver::centerOf(slider);
    // The picture is turned by a quarter, so its long side runs down the window: 20 points in y
    // move the finger along the slider.
    TestDriver::drag(c, {c.x, c.y + 20}, 3, 0.1);
    EXPECT_FALSE(shown());

    // Back in portrait the bars are shown and nothing hides them.
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    Device::setOrientation(DeviceOrientation::Portrait);
    // Longer than the five seconds, so a hiding left over from full screen would show up here.
    advance(6);
    EXPECT_EQ(barTop(), 373.5);
    EXPECT_TRUE(screen->navBarView()->isHidden());
}

// Weak pointers tell whether the screen and its player are really gone; a timer or observer
// holding on to the screen would keep the first one alive.
TEST_F(BaseVideoPlayerTest, LeavingStopsTheUpdatesAndReleasesTheScreen) {
    auto screen = open();
    std::weak_ptr<PlayerScreen> weak = screen;
    std::weak_ptr<FakeMediaPlayer> player = fake;
    fake->report(platform::MediaPlayer::Status::ReadyToPlay);
    fake->length = 10;
    fake->time = 3;
    tick();
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:03");
    // The test's own reference has to go first, or the screen would survive the pop whatever else
    // let go of it.
    screen.reset();
    nav->popViewController(false);
    TestDriver::settle();
    // A moved time and two ticks would set off an update if the refresh were still running.
    fake->time = 5;
    tick(2);
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    // The fixture holds the player too. Once that reference is dropped, anything still alive is
    // held by something the screen left behind.
    fake.reset();
    EXPECT_FALSE(player.lock());
}

// Once through the platform's player: a real clip opens, plays and its times move; screenshots
// in portrait and in full screen.
TEST_F(BaseVideoPlayerTest, RealClipPlaysThroughThePlatformPlayer) {
    const std::string clip = home() + "/Documents/clip.mp4";
    std::filesystem::create_directories(home() + "/Documents");
    sim::SampleMediaOptions options;
    options.width = 640;
    options.height = 360;
    options.seconds = 4;
    std::string error;
    ASSERT_TRUE(sim::SampleMedia::writeFile(clip, options, &error)) << error;
    // The fake's factory has to be replaced before the screen opens, because the screen gets its
    // player then.
    platform::MediaPlayer::setFactory(nullptr);
    KSPlatformMediaPlayer::install();
    // The engine's threads and reports run on real time.
    platform::RunLoop::main().setVirtualTime(false);
    auto screen = open("file://" + clip);
    auto player = screen->player();
    ASSERT_TRUE(player);
    auto& loop = platform::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return player->status() != platform::MediaPlayer::Status::Unknown; },
                              std::chrono::seconds(20)));
    // A machine without usable OpenGL skips the test; any other failure falls through to the
    // assertion below and counts.
    if (player->status() == platform::MediaPlayer::Status::Failed && player->error() &&
        player->error()->description.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << player->error()->description;
    ASSERT_EQ(player->status(), platform::MediaPlayer::Status::ReadyToPlay);
    EXPECT_EQ(screen->playerStatus(), 1u);
    EXPECT_NEAR(player->duration(), 4.0, 0.2);
    // Once a second the times move on, adding up to the clip's 4 seconds.
    auto seconds = [](const std::string& text) { return std::stoi(text.substr(0, 2)) * 60 + std::stoi(text.substr(3)); };
    // (The time follows the clock; a loaded machine may show the first picture later.)
    ASSERT_TRUE(loop.runUntil(
        [&] { return seconds(screen->barTimePlayedLabel()->text()) >= 2 && player->currentFrame() != nullptr; },
        std::chrono::seconds(30)));
    EXPECT_EQ(seconds(screen->barTimePlayedLabel()->text()) + seconds(screen->barTimeRemaindingLabel()->text()), 4);
    // The label shows 2 from 1.5 s on, and 1.5 of about 4 s is roughly 0.37, which leaves some
    // room above 0.3.
    EXPECT_GT(screen->barProgressSlider()->value(), 0.3);
    TestDriver::settle();
    screenshot("player-portrait-real");

    ASSERT_TRUE(TestDriver::tapIdentifier("player.fullScreen"));
    // Real time has to pass here, and 400 ms outlast the turn of 0.3 s.
    loop.runFor(std::chrono::milliseconds(400));
    TestDriver::settle();
    EXPECT_EQ(screen->bgView()->bounds().size, platform::Size(667, 375));
    screenshot("player-full-screen-real");

    // To its end: rewound and paused.
    ASSERT_TRUE(loop.runUntil([&] { return screen->playerStatus() == 2u; }, std::chrono::seconds(30)));
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
    EXPECT_EQ(screen->barProgressSlider()->value(), 0);
    // The screen and the player are let go before settling, so that their teardown is done while
    // the loop is still being run.
    nav->popViewController(false);
    screen.reset();
    player.reset();
    TestDriver::settle();
}

}  // namespace
