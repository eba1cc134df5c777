/*
 * Puts a player view in a test window, moves a test clock by hand and checks where its control bar
 * lies, when the bar hides and fades back in, and where a media player and a volume end up. The
 * fixture makes a new 320 by 180 view for each test. Tests that time the bar call layout() first,
 * because the five-second hide is counted from a layout pass.
 */
#include <gtest/gtest.h>

#include "UIKitFixture.h"
#include "foundation/screens/KSCustomPlayerView.h"
#include "foundation/screens/KSPlayerControlView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/TestDriver.h"

using platform::Rect;
using platform::TestDriver;

namespace {

class KSCustomPlayerViewTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        player = std::make_shared<KSCustomPlayerView>(Rect(20, 100, 320, 180));
        window->addSubview(player);
    }
    // Marks the view as needing layout first, since layoutIfNeeded() passes over a view that is
    // already laid out, and a repeated pass is what restarts the hide delay.
    void layout() {
        player->setNeedsLayout();
        player->layoutIfNeeded();
    }
    bool barShown() { return !player->playerControl()->isHidden(); }
    // A touch on the picture, above the bar.
    void touchPicture() { ASSERT_TRUE(TestDriver::tapAt({100, 150})) << TestDriver::dump(); }
    std::shared_ptr<KSCustomPlayerView> player;
};

}  // namespace

TEST_F(KSCustomPlayerViewTest, BarLiesAlongTheBottomWithItsControlsInPlace) {
    layout();
    auto& bar = *player->playerControl();
    // The bar is 44 high in a view 180 high, so it starts at 180 - 44 = 136.
    EXPECT_EQ(bar.frame(), Rect(0, 136, 320, 44));
    EXPECT_EQ(bar.playStateControl()->frame(), Rect(10, 7, 44, 30));
    EXPECT_EQ(bar.timeReadedLabel()->frame(), Rect(59, 7, 50, 30));
    // Placed from the right edge: 320 - 10 - 30 = 280. The label to its left then starts at 280 -
    // 5 - 50 = 225.
    EXPECT_EQ(bar.exitFullScreenBtn()->frame(), Rect(280, 7, 30, 30));
    EXPECT_EQ(bar.timeNeedToReadLabel()->frame(), Rect(225, 7, 50, 30));
    EXPECT_EQ(bar.progressControl()->frame(), Rect(114, 0, 106, 44));  // x 114 to 220
    EXPECT_EQ(*bar.playStateControl()->backgroundColor(), platform::Color::redColor());
    EXPECT_EQ(*bar.progressControl()->backgroundColor(), platform::Color::yellowColor());

    // A bar made on its own is 44 high whatever it is given, and wires nothing.
    KSPlayerControlView alone(Rect(0, 0, 200, 90));
    EXPECT_EQ(alone.frame(), Rect(0, 0, 200, 44));
    EXPECT_FALSE(alone.playStateControl()->hasActions(platform::AllTouchEvents));
    EXPECT_EQ(alone.timeReadedLabel()->text(), "");
}

TEST_F(KSCustomPlayerViewTest, BarHidesFiveSecondsAfterEachLayout) {
    layout();
    EXPECT_TRUE(barShown());
    advance(3);
    layout();  // pushes the hide back
    // Now at 7.99 s: past the first layout's hide at 5 s, just short of the second's at 8 s.
    advance(4.99);
    EXPECT_TRUE(barShown());
    advance(0.02);
    EXPECT_FALSE(barShown());
}

TEST_F(KSCustomPlayerViewTest, TouchTogglesTheBar) {
    layout();
    advance(2);
    touchPicture();
    EXPECT_FALSE(barShown());  // hidden at once
    advance(3.5);              // the layout's hide comes and finds nothing to hide
    EXPECT_FALSE(barShown());

    // Shown again by a touch when no hide is pending: it fades in over 1 s, then stays 5 s.
    touchPicture();
    EXPECT_TRUE(barShown());
    advance(0.5);
    EXPECT_GT(player->playerControl()->presentation().opacity, 0.0);
    EXPECT_LT(player->playerControl()->presentation().opacity, 1.0);
    // This makes 5.99 s since the touch, just inside the 1 s fade plus the 5 s stay.
    advance(5.49);
    EXPECT_TRUE(barShown());
    advance(0.02);
    EXPECT_FALSE(barShown());
}

TEST_F(KSCustomPlayerViewTest, PlayerGoesToTheLayerAndVolumeIsOnlyKept) {
    class StillPlayer : public platform::MediaPlayer {
    public:
        void play() override {}
        void pause() override {}
        void seek(double) override {}
        double currentTime() const override { return 0; }
        double duration() const override { return 10; }
        bool isPlaying() const override { return false; }
        Status status() const override { return Status::ReadyToPlay; }
        std::string url() const override { return "file:///clip.mp4"; }
        std::shared_ptr<const platform::Image> currentFrame() const override { return nullptr; }
    };
    auto media = std::make_shared<StillPlayer>();
    player->setPlayer(media);
    EXPECT_EQ(player->player(), media);
    EXPECT_EQ(player->playerLayer().player, media);
    player->setVolume(0.2f);
    EXPECT_FLOAT_EQ(player->volume(), 0.2f);
    // The player keeps its own 1.0 while the view reports 0.2.
    EXPECT_FLOAT_EQ(media->volume, 1.0f);
}
