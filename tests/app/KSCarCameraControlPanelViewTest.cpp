#include "app/live/KSCarCameraControlPanelView.h"

#include <gtest/gtest.h>

#include "LiveViewsFixture.h"
#include "app/live/KSConnectLoadingAnimationImageView.h"
#include "app/live/KSGPSAuthorization.h"
#include "platform/Bundle.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TestDriver.h"

using platform::Picture;
using platform::Rect;
using platform::TestDriver;

namespace {

class KSCarCameraControlPanelViewTest : public LiveViewsFixture {
protected:
    // As the live view makes it: below the 16:9 picture, down to 110 points above the bottom.
    std::shared_ptr<KSCarCameraControlPanelView> makePanel(KSCarCameraControlPanelView::CaptureBlock block) {
        const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
        return std::make_shared<KSCarCameraControlPanelView>(Rect(0, W * 9 / 16, W, H - W * 9 / 16 - 110),
                                                             std::move(block));
    }
};

}  // namespace

TEST_F(KSCarCameraControlPanelViewTest, SnapshotButtonSitsInTheMiddleAndBannerAlongTheTop) {
    struct Case {
        double W, H, bannerHeight, imageX;
    };
    for (Case c : {Case{375, 667, 667 * 25 / 736.0, 375 * 50 / 414.0}, Case{414, 736, 25, 50}}) {
        SCOPED_TRACE(c.W);
        setScreen(c.W, c.H);
        auto panel = makePanel(nullptr);
        const double h = c.H - c.W * 9 / 16 - 110;
        EXPECT_EQ(panel->backgroundColor(), platform::Color::whiteColor());
        EXPECT_TRUE(panel->layer().masksToBounds());
        auto& button = panel->snapshotButton();
        EXPECT_EQ(panel->subviews().front().get(), &button);
        EXPECT_RECT_NEAR(button.frame(), (c.W - 88) / 2, (h - 88) / 2, 88, 88);
        EXPECT_EQ(button.image(platform::StateNormal), Picture::named("icon_btn_recording_nor"));
        EXPECT_EQ(button.image(platform::StateHighlighted), Picture::named("icon_btn_recording_pre"));
        EXPECT_EQ(button.image(platform::StateDisabled), Picture::named("icon_btn_recording_disable"));

        auto& banner = panel->gpsView();
        EXPECT_EQ(panel->subviews().back().get(), &banner);
        EXPECT_TRUE(banner.isHidden());
        EXPECT_RECT_NEAR(banner.frame(), 0, 0, c.W, c.bannerHeight);
        EXPECT_EQ(banner.backgroundColor(), platform::Color::white(178.0 / 255));
        EXPECT_RECT_NEAR(banner.imageView().frame(), c.imageX, (c.bannerHeight - 16) / 2 + c.H * 2 / 736, 16, 16);
        EXPECT_RECT_NEAR(banner.label().frame(), c.imageX + 16, 0, c.W - (c.imageX + 16) - c.W * 50 / 414,
                         c.bannerHeight);
        EXPECT_EQ(banner.label().text(), platform::Localization::string("camera_open_gps_adas_better"));
        EXPECT_TRUE(banner.label().adjustsFontSizeToFitWidth());
        EXPECT_EQ(banner.label().numberOfLines(), 1);
        // The one line fits the label's width.
        EXPECT_LE(platform::TextLayout::size(banner.label().text(), banner.label().currentStyle(), 0).width,
                  banner.label().frame().width() + 0.5);
    }
}

// The capture block hears of taps on the enabled button, with the button; nothing else does.
TEST_F(KSCarCameraControlPanelViewTest, SnapshotButtonCallsTheCaptureBlockWhileEnabled) {
    platform::Button* tapped = nullptr;
    int calls = 0;
    auto panel = makePanel([&](platform::Button& b) {
        tapped = &b;
        ++calls;
    });
    show(panel);
    EXPECT_TRUE(TestDriver::tap(panel->snapshotButton()));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tapped, &panel->snapshotButton());

    panel->changeSnapshotButtonState(false);
    EXPECT_FALSE(panel->snapshotButton().isEnabled());
    TestDriver::tap(panel->snapshotButton());
    EXPECT_EQ(calls, 1);
    panel->changeSnapshotButtonState(true);
    TestDriver::tap(panel->snapshotButton());
    EXPECT_EQ(calls, 2);

    // A panel without a block takes the tap and does nothing.
    auto bare = makePanel(nullptr);
    panel->removeFromSuperview();
    show(bare);
    EXPECT_TRUE(TestDriver::tap(bare->snapshotButton()));
    EXPECT_EQ(calls, 2);
}

// The banner slides down from behind the top edge over 4 s, back up over 4 s, and is hidden
// at the end; a second slide started 5 s in does not keep it up past 8 s.
TEST_F(KSCarCameraControlPanelViewTest, GPSBannerSlidesDownAndBackOnce) {
    auto panel = makePanel(nullptr);
    show(panel);
    auto& banner = panel->gpsView();
    const platform::Point centre = banner.center();
    const double h = banner.frame().height();

    panel->startRemindGPSSet();
    EXPECT_FALSE(banner.isHidden());
    auto y = [&] { return banner.layer().presentation().position.y; };
    EXPECT_NEAR(y(), centre.y - h, 1e-6);
    advance(1);
    EXPECT_LT(y(), centre.y - h / 2);  // it starts slowly (control points (1, 0) and (0.25, 1))
    advance(3);
    EXPECT_NEAR(y(), centre.y, 1e-6);
    advance(1);
    EXPECT_GT(y(), centre.y - h);
    EXPECT_LT(y(), centre.y);
    EXPECT_FALSE(banner.isHidden());

    panel->startRemindGPSSet();  // 5 s after the first
    advance(2.9);
    EXPECT_FALSE(banner.isHidden());
    advance(0.2);  // 8.1 s after the first
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(banner.layer().animationCount(), 2u);  // the second is still there, its end still to come
    banner.setHidden(false);
    advance(4.9);  // the second ends and hides the banner too
    EXPECT_TRUE(banner.isHidden());
}

// The Wi-Fi animation: 16 pictures in order, 1.28 s a cycle; a second show goes on where it
// is; hide and show start again from the first picture.
TEST_F(KSCarCameraControlPanelViewTest, ConnectAnimationRunsBetweenShowAndHide) {
    auto view = std::make_shared<KSConnectLoadingAnimationImageView>();
    EXPECT_TRUE(view->animationImages().empty());  // nothing loaded before show
    view->setHidden(true);
    view->show();
    EXPECT_FALSE(view->isHidden());
    ASSERT_EQ(view->animationImages().size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view->animationImages()[i], Picture::named("wifi_loading" + std::to_string(i + 1))) << i;
    EXPECT_DOUBLE_EQ(view->animationDuration(), 1.28);
    EXPECT_EQ(view->animationRepeatCount(), 0);

    advance(0.5);
    EXPECT_EQ(view->currentFrameIndex(), 6);
    view->show();
    EXPECT_EQ(view->currentFrameIndex(), 6);
    advance(1.28);
    EXPECT_EQ(view->currentFrameIndex(), 6);  // one whole cycle later, still running

    view->hide();
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(view->isAnimating());
    advance(0.3);
    view->show();
    EXPECT_EQ(view->currentFrameIndex(), 0);
}
