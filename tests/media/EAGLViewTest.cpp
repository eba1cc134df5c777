/*
 * Draws single-colour YUV pictures through the view and checks the pixels that come back, so the
 * upload, the colour conversion, the framebuffer size and the presented count are tested together.
 * The fixture builds a new view of 8 x 4 points for each test, and a test feeds it buffers made by
 * a helper. A draw that succeeds raises the presented count and replaces the current frame; a
 * refused one leaves both alone, which is how the background tests detect it. One test draws from
 * a second thread while the main thread switches the view between background and foreground.
 */
#include "media/EAGLView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "media/ES2Renderer.h"
#include "media/KSVideoFrameYUV.h"
#include "media/KSVideoRenderView.h"
#include "platform/ui/Renderer.h"
#include "support/TestHome.h"

using platform::Image;
using platform::Rect;

namespace {

// The whole buffer is filled with luma first, then the two chroma planes are overwritten, so the
// order of the fills matters. Chroma 128 is neutral: luma 235 alone gives white, while 81, 90, 240
// gives red, about (254, 0, 0) in video-range BT.601.
platform::Data flat(int w, int h, int y, int cb = 128, int cr = 128) {
    platform::Data d(static_cast<std::size_t>(KSVideoFrameYUV::packedLength(w, h)), static_cast<std::uint8_t>(y));
    const auto chroma = static_cast<std::size_t>(KSVideoFrameYUV::chromaWidth(w) * KSVideoFrameYUV::chromaHeight(h));
    std::fill_n(d.begin() + KSVideoFrameYUV::cbOffset(w, h), chroma, static_cast<std::uint8_t>(cb));
    std::fill_n(d.begin() + KSVideoFrameYUV::crOffset(w, h), chroma, static_cast<std::uint8_t>(cr));
    return d;
}

// The margins absorb rounding in the YUV to RGB conversion, which need not land exactly on 255 or
// 0.
bool isWhite(Image::RGBA p) { return p.r >= 253 && p.g >= 253 && p.b >= 253; }
bool isRed(Image::RGBA p) { return p.r >= 250 && p.g <= 5 && p.b <= 5; }

// Waits a few seconds at most for a condition that another thread makes true.
bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 1000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 1000 rounds of 5 ms make about 5 seconds; this last check catches a condition that came true
    // during the final sleep.
    return pred();
}

class EAGLViewTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        view_ = KSVideoRenderView::initWithFrame(Rect(0, 0, 8, 4));
        // A fatal failure here makes gtest skip the test body, so the tests can use the view
        // without checking it for null.
        ASSERT_TRUE(view_) << "no OpenGL ES renderer on this machine";
    }
    std::shared_ptr<KSVideoRenderView> view_;
};

}  // namespace

TEST_F(EAGLViewTest, DrawsIntoAFramebufferOfTheLayersSizeAndShowsIt) {
    EXPECT_TRUE(view_->isDrawing());
    int w = 0, h = 0;
    view_->getDataSize(w, h);
    EXPECT_EQ(w, ES2Renderer::kDefaultDataWidth);
    view_->getDrawableSize(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);

    // drawView receives only a pointer, so the data size must be set first and match the buffer.
    view_->setDataSize(16, 16);
    view_->setLayerScale(2.0f);
    auto white = flat(16, 16, 235);
    view_->drawView(white.data());
    ASSERT_EQ(view_->presentedCount(), 1u);
    auto frame = view_->currentFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 16) << "8 points at scale 2";
    EXPECT_EQ(frame->pixelHeight(), 8);
    // The far corner shows that the picture fills the enlarged storage, not just the original 8 x
    // 4 pixels.
    EXPECT_TRUE(isWhite(frame->pixel(15, 7)));

    // The UI shows the frame read back: a screenshot of the view is the picture.
    Image shot = platform::Renderer::renderView(*view_, 1);
    ASSERT_EQ(shot.pixelWidth(), 8);
    EXPECT_TRUE(isWhite(shot.pixel(0, 0)));
    EXPECT_TRUE(isWhite(shot.pixel(7, 3)));
}

TEST_F(EAGLViewTest, TheStorageFollowsTheViewWhenTheScaleIsSetAgain) {
    view_->setFrame(Rect(0, 0, 10, 6));
    auto red = flat(4, 4, 81, 90, 240);
    view_->drawPicture(red.data(), 4, 4);
    ASSERT_TRUE(view_->currentFrame());
    EXPECT_EQ(view_->currentFrame()->pixelWidth(), 8) << "the storage stays until the layer is given again";
    // The scale was already 1, since 8 points gave 8 pixels, so setting the same value again must
    // still rebuild the storage, now 10 x 6.
    view_->setLayerScale(1.0f);
    view_->drawPicture(red.data(), 4, 4);
    EXPECT_EQ(view_->currentFrame()->pixelWidth(), 10);
    EXPECT_EQ(view_->currentFrame()->pixelHeight(), 6);
    EXPECT_TRUE(isRed(view_->currentFrame()->pixel(9, 5)));
}

TEST_F(EAGLViewTest, AChangeOfResolutionDrawsEachPictureAtItsOwnSize) {
    view_->setDataSize(1280, 720);
    // Only the small picture's bytes exist: the draw must not read a 1280 x 720 buffer.
    auto small = flat(64, 36, 235);
    view_->drawPicture(small.data(), 64, 36);
    int w = 0, h = 0;
    view_->getDataSize(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 36);
    ASSERT_TRUE(view_->currentFrame());
    EXPECT_TRUE(isWhite(view_->currentFrame()->pixel(3, 2)));
    // Odd sizes check that the chroma planes are laid out the same way by the helper and the
    // renderer.
    auto odd = flat(33, 17, 81, 90, 240);
    view_->drawPicture(odd.data(), 33, 17);
    EXPECT_TRUE(isRed(view_->currentFrame()->pixel(0, 0)));
    // Negative sizes change nothing.
    view_->setDataSize(-1, 5);
    view_->drawPicture(odd.data(), -1, 17);
    view_->getDataSize(w, h);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(view_->presentedCount(), 2u);
}

TEST_F(EAGLViewTest, NothingIsDrawnInTheBackground) {
    auto red = flat(4, 4, 81, 90, 240);
    auto white = flat(4, 4, 235);
    view_->drawPicture(red.data(), 4, 4);
    ASSERT_EQ(view_->presentedCount(), 1u);

    view_->moving2Background();
    EXPECT_FALSE(view_->isDrawing());
    view_->drawPicture(white.data(), 4, 4);
    // Checked after the refused draw, so it also shows that drawing in the background does not
    // bring the vertex buffers back.
    view_->withRenderer([](ES2Renderer* r) { EXPECT_FALSE(r->hasVertexBuffers()); });
    EXPECT_EQ(view_->presentedCount(), 1u);
    EXPECT_TRUE(isRed(view_->currentFrame()->pixel(0, 0))) << "the last picture stays";

    view_->moving2Foreground();
    EXPECT_TRUE(view_->isDrawing());
    view_->drawPicture(white.data(), 4, 4);
    EXPECT_EQ(view_->presentedCount(), 2u);
    EXPECT_TRUE(isWhite(view_->currentFrame()->pixel(0, 0)));

    // This call stops drawing by itself, without moving2Background before it.
    view_->didMoving2Background();
    view_->drawPicture(red.data(), 4, 4);
    EXPECT_EQ(view_->presentedCount(), 2u);
}

TEST_F(EAGLViewTest, BackgroundStepsTakeTheDrawingLockOfThePresentThread) {
    auto picture = flat(64, 36, 235);
    std::atomic<bool> stop{false};
    std::atomic<int> draws{0};
    // The present thread draws on its own; the GL context moves between it and this thread.
    std::thread present([&] {
        while (!stop) {
            view_->drawPicture(picture.data(), 64, 36);
            // Counts attempts, including those refused in the background, so the main thread can
            // tell that the loop is still running.
            ++draws;
        }
    });
    ASSERT_TRUE(eventually([&] { return view_->presentedCount() >= 3; }));
    for (int round = 0; round < 3; ++round) {
        view_->moving2Background();
        // Reading the count here is valid only if moving2Background waits for a draw in progress;
        // otherwise that draw could still present and raise it.
        const auto shown = view_->presentedCount();
        const int drawn = draws;
        // Twenty more attempts give a wrongly allowed draw time to show up in the count.
        ASSERT_TRUE(eventually([&] { return draws >= drawn + 20; }));
        EXPECT_EQ(view_->presentedCount(), shown) << "drawn while in the background";
        view_->moving2Foreground();
        ASSERT_TRUE(eventually([&] { return view_->presentedCount() > shown; }));
    }
    stop = true;
    present.join();
}

TEST_F(EAGLViewTest, DirectionIsPassedToTheRenderer) {
    view_->setDirection(2);
    view_->withRenderer([](ES2Renderer* r) { EXPECT_EQ(r->direction(), 2); });
    // A value of 7 is ignored and the earlier direction stays.
    view_->setDirection(7);
    view_->withRenderer([](ES2Renderer* r) { EXPECT_EQ(r->direction(), 2); });
    auto plain = EAGLView::initWithFrame(Rect(0, 0, 2, 2));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isOpaque());
}
