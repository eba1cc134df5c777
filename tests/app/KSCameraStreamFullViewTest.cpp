#include "app/live/KSCameraStreamFullView.h"

#include <gtest/gtest.h>

#include "LiveViewsFixture.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "platform/Bundle.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TestDriver.h"

using platform::Picture;
using platform::Rect;
using platform::TestDriver;

namespace {

using platform::L;

struct RecordingDelegate : KSCameraStreamFullViewDelegate {
    int backs = 0, captures = 0;
    platform::Button* captureButton = nullptr;
    void cameraStreamFullView(KSCameraStreamFullView&) override { ++backs; }
    void cameraStreamFullView(KSCameraStreamFullView&, platform::Button& b) override {
        ++captures;
        captureButton = &b;
    }
};

class KSCameraStreamFullViewTest : public LiveViewsFixture {
protected:
    // As the live view makes it, then gives it the landscape frame of full screen.
    std::shared_ptr<KSCameraStreamFullView> makeFullScreen() {
        const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
        auto view = std::make_shared<KSCameraStreamFullView>(Rect(0, 64, W, W * 9 / 16));
        view->setFrame(Rect(0, 0, H, W));
        view->layoutIfNeeded();
        return view;
    }
};

}  // namespace

// Sizes follow the screen's height: on 375 x 667 a 40-point bar, a 120 x 40 back button, a
// 70-point capture button 20 points above the bottom and a 3.5-point ring; on 414 x 736 the
// same times 736 / 667.
TEST_F(KSCameraStreamFullViewTest, BarsAndCaptureButtonFollowTheScreen) {
    for (double H : {667.0, 736.0}) {
        SCOPED_TRACE(H);
        setScreen(H == 667 ? 375 : 414, H);
        const double W = platform::Screen::bounds().width, k = H / 667;
        auto view = makeFullScreen();
        EXPECT_EQ(view->backgroundColor(), platform::Color::clearColor());
        EXPECT_RECT_NEAR(view->navView().frame(), 0, 0, H, 40 * k);
        EXPECT_EQ(view->navView().backgroundColor(), platform::Color::blackColor().withAlpha(0.5));
        EXPECT_RECT_NEAR(view->backButton().frame(), 0, 0, 120 * k, 40 * k);
        EXPECT_EQ(view->backButton().titleForState(platform::StateNormal), L("camera_preview"));
        EXPECT_EQ(view->backButton().image(platform::StateNormal), Picture::named("back_button"));
        EXPECT_EQ(view->backButton().imageEdgeInsets.left, -15);
        EXPECT_EQ(view->backButton().contentEdgeInsets.left, 15);
        EXPECT_RECT_NEAR(view->recordButton().frame(), (H - 70 * k) / 2, W - 20 * k - 70 * k, 70 * k, 70 * k);
        EXPECT_EQ(view->recordButton().titleForState(platform::StateNormal), "");
        EXPECT_EQ(view->recordButton().titleLabel().font().pointSize, 10);
        EXPECT_RECT_NEAR(view->progress().frame(), 0, 0, 70 * k, 70 * k);
        EXPECT_NEAR(view->progress().lineWidth(), 3.5 * k, 1e-5);
        EXPECT_TRUE(view->progress().isHidden());
        EXPECT_EQ(view->tipLabel(), nullptr);
    }
}

// The three looks, and which of them lets a tap flip the bars.
TEST_F(KSCameraStreamFullViewTest, LooksAndTapsOnTheOverlay) {
    auto view = makeFullScreen();
    show(view);
    auto tapOverlay = [&] { return TestDriver::tapAt({150, 150}); };
    auto& button = view->recordButton();

    view->setSnapshotUI();
    EXPECT_TRUE(view->navView().isHidden());
    EXPECT_FALSE(button.isHidden());
    EXPECT_TRUE(button.isHighlighted());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.currentTitle(), L("camera_saving"));
    EXPECT_EQ(button.currentBackgroundImage(), Picture::named("camera_record_pre"));
    EXPECT_TRUE(view->snapshotting());
    tapOverlay();
    EXPECT_TRUE(view->navView().isHidden());
    EXPECT_FALSE(button.isHidden());

    view->setNormalUI();
    EXPECT_FALSE(view->navView().isHidden());
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.currentTitle(), "");
    EXPECT_EQ(button.currentBackgroundImage(), Picture::named("camera_snapshot_nor"));
    EXPECT_FALSE(view->snapshotting());
    EXPECT_FALSE(view->recording());

    // Taps hide and show both bars together.
    tapOverlay();
    EXPECT_TRUE(view->navView().isHidden());
    EXPECT_TRUE(button.isHidden());
    // The normal look brings the top bar back but leaves the hidden capture button hidden...
    view->setNormalUI();
    EXPECT_FALSE(view->navView().isHidden());
    EXPECT_TRUE(button.isHidden());
    // ...so the next tap hides the top bar as well, and the one after shows both.
    tapOverlay();
    EXPECT_TRUE(view->navView().isHidden());
    EXPECT_TRUE(button.isHidden());
    tapOverlay();
    EXPECT_FALSE(view->navView().isHidden());
    EXPECT_FALSE(button.isHidden());
}

// The recording look fills the ring over 10 s, then says it is saving; the normal look stops it.
TEST_F(KSCameraStreamFullViewTest, RecordingCountsDownTenSeconds) {
    auto view = makeFullScreen();
    show(view);
    view->setRecordingUI();
    EXPECT_TRUE(view->recording());
    EXPECT_TRUE(view->hasTimer());
    EXPECT_FALSE(view->progress().isHidden());
    EXPECT_EQ(view->recordButton().currentTitle(), L("camera_recording"));
    EXPECT_TRUE(view->navView().isHidden());

    advance(2.5);
    EXPECT_NEAR(view->progress().progress(), 0.25, 0.002);
    view->setRecordingUI();  // a running count-down is not started again
    advance(2.5);
    EXPECT_NEAR(view->progress().progress(), 0.5, 0.002);
    TestDriver::tapAt({150, 150});
    EXPECT_TRUE(view->navView().isHidden());  // taps change nothing while recording
    EXPECT_FALSE(view->recordButton().isHidden());

    advance(4.98);
    EXPECT_EQ(view->recordButton().currentTitle(), L("camera_recording"));
    advance(0.04);
    EXPECT_EQ(view->recordButton().currentTitle(), L("camera_saving"));
    EXPECT_FALSE(view->hasTimer());
    EXPECT_GE(view->progress().progress(), 1.0f);
    advance(1);
    EXPECT_EQ(view->recordButton().currentTitle(), L("camera_saving"));  // the look stays

    view->setRecordingUI();
    advance(1);
    view->setNormalUI();
    EXPECT_FALSE(view->hasTimer());
    EXPECT_EQ(view->progress().progress(), 0.0f);
    EXPECT_TRUE(view->progress().isHidden());
    EXPECT_FALSE(view->recording());
}

// The tip sits centred just above the capture button and goes 3 s after the last call.
TEST_F(KSCameraStreamFullViewTest, TipShowsAboveTheCaptureButtonForThreeSeconds) {
    auto view = makeFullScreen();
    show(view);
    view->showTipInfo(true);
    auto* tip = view->tipLabel();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), L("show_camera_image_detail_tip"));
    EXPECT_EQ(tip->superview(), view.get());
    const Rect f = tip->frame();
    const platform::Size fitted = tip->sizeThatFits({0, 0});
    EXPECT_NEAR(f.width(), fitted.width + 30, 1);
    EXPECT_NEAR(f.height(), fitted.height + 10, 1);
    EXPECT_NEAR(f.midX(), view->bounds().width() / 2, 1e-6);
    EXPECT_NEAR(f.maxY(), view->recordButton().frame().y() - 5, 1e-6);
    EXPECT_EQ(tip->backgroundColor(), platform::Color::white(0.3));
    EXPECT_EQ(tip->layer().cornerRadius(), 10);

    advance(2);
    view->showTipInfo(false);
    EXPECT_EQ(view->tipLabel(), tip);
    EXPECT_EQ(tip->text(), L("sanpshot_failed_tip"));
    advance(2.9);
    EXPECT_EQ(tip->superview(), view.get());
    advance(0.2);
    EXPECT_EQ(tip->superview(), nullptr);
}

// The back and capture buttons report to the delegate while it lives; a disabled capture
// button reports nothing.
TEST_F(KSCameraStreamFullViewTest, ButtonsReportToTheDelegate) {
    auto view = std::make_shared<KSCameraStreamFullView>(Rect(0, 0, 375, 211));
    auto delegate = std::make_shared<RecordingDelegate>();
    view->delegate = delegate;
    show(view);
    EXPECT_TRUE(TestDriver::tap(view->backButton()));
    EXPECT_TRUE(TestDriver::tap(view->recordButton()));
    EXPECT_EQ(delegate->backs, 1);
    EXPECT_EQ(delegate->captures, 1);
    EXPECT_EQ(delegate->captureButton, &view->recordButton());
    EXPECT_FALSE(view->navView().isHidden());  // the buttons' taps are not the overlay's

    view->setSnapshotUI();
    TestDriver::tap(view->recordButton());
    EXPECT_EQ(delegate->captures, 1);

    view->setNormalUI();
    delegate.reset();
    EXPECT_TRUE(TestDriver::tap(view->recordButton()));
    EXPECT_TRUE(TestDriver::tap(view->backButton()));
}
