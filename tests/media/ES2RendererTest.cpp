/*
 * Draws small synthetic I420 pictures through an ES2Renderer and checks the pixels of the returned
 * images. Helpers build a picture from a luma function plus constant chroma, predict the grey a
 * luma value should give, and compare colours within a tolerance. A test then sets the layer size
 * before rendering, either through the fixture's draw or by itself when the framebuffer must
 * differ from the picture or the planes are separate. Later tests also cover state kept between
 * frames: picture size, textures, direction and vertex buffers.
 */
#include "media/ES2Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "media/KSVideoFrameYUV.h"
#include "platform/Image.h"

using platform::Image;

namespace {

// A packed I420 picture: luma by position, one Cb and one Cr value everywhere.
platform::Data i420Picture(int w, int h, const std::function<int(int, int)>& luma, int cb = 128, int cr = 128) {
    // Luma fills the first w * h bytes with no padding between rows, which is why y * w + x
    // indexes it directly.
    platform::Data d(static_cast<std::size_t>(KSVideoFrameYUV::packedLength(w, h)));
    for (int y = 0; y < h; ++y) {
        // The cast keeps only the low eight bits, so a luma function must stay within 0 to 255.
        for (int x = 0; x < w; ++x) d[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(luma(x, y));
    }
    // Chroma sizes round up for odd pictures: 5x3 luma has 3x2 = 6 bytes in each chroma plane.
    const auto chroma = static_cast<std::size_t>(KSVideoFrameYUV::chromaWidth(w) * KSVideoFrameYUV::chromaHeight(h));
    std::fill_n(d.begin() + KSVideoFrameYUV::cbOffset(w, h), chroma, static_cast<std::uint8_t>(cb));
    std::fill_n(d.begin() + KSVideoFrameYUV::crOffset(w, h), chroma, static_cast<std::uint8_t>(cr));
    return d;
}

platform::Data flatFrame(int w, int h, int y, int cb = 128, int cr = 128) {
    return i420Picture(w, h, [y](int, int) { return y; }, cb, cr);
}

// What the renderer's matrix makes of a grey level.
int grey(int luma) {
    // Scales video range to full range: 235 gives 1.164 * (235 - 15.9375) = 254.99, so 255, and 16
    // gives 0.07, so 0.
    const double v = 1.164 * (luma / 255.0 - 0.0625) * 255.0;
    // Clamping before rounding keeps luma below 16 or above 235 inside a byte.
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

::testing::AssertionResult near(Image::RGBA got, Image::RGBA want, int tolerance = 3) {
    auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    // Alpha must match exactly; the tolerance covers only rounding in the colour channels.
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || got.a != want.a) {
        return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                             << int(got.a) << ") want (" << int(want.r) << "," << int(want.g) << ","
                                             << int(want.b) << "," << int(want.a) << ")";
    }
    return ::testing::AssertionSuccess();
}

constexpr Image::RGBA kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// GoogleTest builds a new fixture for each test, so direction, stored picture size and texture
// count never carry over from another test.
class ES2RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer_ = ES2Renderer::init();
        // A fatal failure here makes GoogleTest skip the test body, so tests can use renderer_
        // without checking it.
        ASSERT_TRUE(renderer_) << "no OpenGL ES renderer on this machine";
    }
    // Draws a picture into a framebuffer of the same size, so every pixel samples one texel.
    std::shared_ptr<const Image> draw(const platform::Data& d, int w, int h) {
        renderer_->resizeFromLayer(w, h);
        return renderer_->render(d.data(), w, h);
    }
    std::unique_ptr<ES2Renderer> renderer_;
};

}  // namespace

TEST_F(ES2RendererTest, VideoRangeWhiteAndBlack) {
    auto frame = draw(i420Picture(4, 2, [](int x, int) { return x < 2 ? 235 : 16; }), 4, 2);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->pixelWidth(), 4);
    ASSERT_EQ(frame->pixelHeight(), 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_TRUE(near(frame->pixel(0, y), kWhite, 1));
        EXPECT_TRUE(near(frame->pixel(1, y), kWhite, 1));
        EXPECT_TRUE(near(frame->pixel(2, y), kBlack, 1));
        EXPECT_TRUE(near(frame->pixel(3, y), kBlack, 1));
    }
}

TEST_F(ES2RendererTest, CbAndCrComeFromTheirPlanes) {
    struct Case {
        const char* name;
        int y, cb, cr;
        Image::RGBA want;
    } cases[] = {
        {"red", 81, 90, 240, {255, 0, 0, 255}},
        {"green", 145, 54, 34, {0, 255, 0, 255}},
        {"blue", 41, 240, 110, {0, 0, 255, 255}},
        {"grey", 126, 128, 128, {128, 128, 128, 255}},
    };
    // Red, green and blue have different Cb and Cr, so swapped planes would give a wrong colour:
    // red's 240 would land in Cb. Grey has 128 in both and checks only the neutral point.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = draw(flatFrame(4, 4, c.y, c.cb, c.cr), 4, 4);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(near(frame->pixel(0, 0), c.want));
        EXPECT_TRUE(near(frame->pixel(3, 3), c.want));
    }
}

TEST_F(ES2RendererTest, FirstRowAtTheTop) {
    // Only row 0 is white, so a picture drawn upside down fails at both the top and the bottom.
    auto frame = draw(i420Picture(2, 4, [](int, int y) { return y == 0 ? 235 : 16; }), 2, 4);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(near(frame->pixel(0, 0), kWhite, 1));
    EXPECT_TRUE(near(frame->pixel(1, 0), kWhite, 1));
    EXPECT_TRUE(near(frame->pixel(0, 3), kBlack, 1));
}

TEST_F(ES2RendererTest, OddSizesDrawEveryRowInPlace) {
    // Rows of 5 luma and 3 chroma bytes: with the default unpack alignment of 4 every row after
    // the first would be read from the wrong place.
    auto luma = [](int x, int y) { return 16 + 40 * x + 9 * y; };
    auto frame = draw(i420Picture(5, 3, luma), 5, 3);
    ASSERT_TRUE(frame);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Luma differs by 40 per column and 9 per row, about 10 grey levels after scaling, so
            // a row read even one line off exceeds the tolerance of 2. The last pixel has luma 194
            // and expects 207.
            const auto g = static_cast<std::uint8_t>(grey(luma(x, y)));
            EXPECT_TRUE(near(frame->pixel(x, y), {g, g, g, 255}, 2)) << x << "," << y;
        }
    }
    // The chroma planes of an odd size are found where the packed layout puts them.
    auto red = draw(flatFrame(7, 5, 81, 90, 240), 7, 5);
    ASSERT_TRUE(red);
    // Column 6 takes its colour from the fourth and last chroma column. For 7x5 the luma is 35
    // bytes and each chroma plane 4 * 3 = 12, so Cr starts at byte 47.
    for (int y = 0; y < 5; ++y) EXPECT_TRUE(near(red->pixel(6, y), {255, 0, 0, 255})) << y;
}

TEST_F(ES2RendererTest, DecoderPlanesWithPaddedRowsDrawAsThePackedPicture) {
    // A decoder's planes: rows padded to 32 bytes (and the padding filled with white), and the
    // red chroma; the padding must never reach the picture.
    auto luma = [](int x, int y) { return 16 + 40 * x + 9 * y; };
    const int w = 5, h = 3, cw = 3, ch = 2, stride = 32;
    // The whole luma plane starts at 235; the loop below overwrites only the 5 visible columns,
    // leaving 27 white padding bytes in each row.
    std::vector<std::uint8_t> y(stride * h, 235), cb(stride * ch, 90), cr(stride * ch, 240);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) y[static_cast<std::size_t>(row * stride + x)] = static_cast<std::uint8_t>(luma(x, row));
    }
    for (int row = 0; row < ch; ++row) {
        // The 29 bytes after each 3-byte chroma row get 16, far from 90 and 240, so sampled
        // padding would visibly change the colour.
        std::fill_n(cb.begin() + row * stride + cw, stride - cw, 16);
        std::fill_n(cr.begin() + row * stride + cw, stride - cw, 16);
    }
    const std::uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const int linesizes[3] = {stride, stride, stride};
    renderer_->resizeFromLayer(w, h);
    auto frame = renderer_->render(planes, linesizes, w, h);
    ASSERT_TRUE(frame);
    // Same luma and chroma without padding, so both upload paths must agree within 1.
    auto packed = draw(i420Picture(w, h, luma, 90, 240), w, h);
    ASSERT_TRUE(packed);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) EXPECT_TRUE(near(frame->pixel(x, row), packed->pixel(x, row), 1)) << x << "," << row;
    }
    // Line sizes shorter than a row are refused rather than read past.
    const int short_[3] = {w - 1, cw, cw};
    // Only the luma line size is short, 4 bytes for a row of 5; both chroma sizes are just enough,
    // so luma alone must cause the refusal.
    EXPECT_EQ(renderer_->render(planes, short_, w, h), nullptr);
}

TEST_F(ES2RendererTest, TexturesFollowThePictureSize) {
    int w = 0, h = 0;
    // Before any frame or setDataSize call, the renderer reports its initial size.
    renderer_->getDataSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    renderer_->resizeFromLayer(8, 8);
    // The first frame of a new size makes the textures and waits for the GPU; the next only flush.
    auto big = flatFrame(16, 8, 235);
    ASSERT_TRUE(renderer_->render(big.data(), 16, 8));
    EXPECT_EQ(renderer_->textureLoads(), 1);
    EXPECT_TRUE(renderer_->lastFrameFinished());
    ASSERT_TRUE(renderer_->render(big.data(), 16, 8));
    EXPECT_EQ(renderer_->textureLoads(), 1);
    EXPECT_FALSE(renderer_->lastFrameFinished());
    renderer_->setDataSize(16, 8);
    // This overload takes no size and relies on the stored one.
    ASSERT_TRUE(renderer_->render(big.data()));
    EXPECT_EQ(renderer_->textureLoads(), 1) << "the same size again keeps the textures";

    // The stream changes its resolution: the smaller picture is drawn at its own size.
    auto small = flatFrame(6, 4, 16);
    auto frame = renderer_->render(small.data(), 6, 4);
    ASSERT_TRUE(frame);
    EXPECT_EQ(renderer_->textureLoads(), 2);
    EXPECT_TRUE(renderer_->lastFrameFinished());
    // The framebuffer is still 8x8, so the 6x4 picture must cover its last pixel too; the frames
    // before were white, so leftovers would fail here.
    EXPECT_TRUE(near(frame->pixel(7, 7), kBlack, 1));
    // Rendering with an explicit size also replaces the stored size.
    renderer_->getDataSize(w, h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(renderer_->render(nullptr, 6, 4), nullptr);
}

TEST_F(ES2RendererTest, AFrameBeforeTheLayerHasADrawableSizeIsSkipped) {
    auto white = flatFrame(4, 4, 235);
    renderer_->resizeFromLayer(0, 0);
    // A zero layer size yields no image, and the same renderer must draw once a real size arrives.
    EXPECT_EQ(renderer_->render(white.data(), 4, 4), nullptr);
    renderer_->resizeFromLayer(3, 2);
    auto frame = renderer_->render(white.data(), 4, 4);
    ASSERT_TRUE(frame);
    EXPECT_EQ(renderer_->backingWidth(), 3);
    // The image takes the layer's 3x2 size, not the picture's 4x4.
    EXPECT_EQ(frame->pixelHeight(), 2);
    EXPECT_TRUE(near(frame->pixel(2, 1), kWhite, 1));
}

TEST_F(ES2RendererTest, DirectionTurnsThePictureByQuarterTurns) {
    // Top-left white, top-right light grey, bottom-right dark grey, bottom-left black.
    auto corners = i420Picture(2, 2, [](int x, int y) { return y == 0 ? (x == 0 ? 235 : 180) : (x == 1 ? 100 : 16); });
    // Chroma is neutral, so red, green and blue are equal and one channel is enough.
    auto at = [](const Image& image, int x, int y) { return image.pixel(x, y).r; };
    renderer_->setDirection(1);
    auto turned = draw(corners, 2, 2);
    ASSERT_TRUE(turned);
    // Direction 1 turns the picture a quarter counter-clockwise: luma 180 moves from top-right to
    // top-left and reads 191, while the white corner moves to bottom-left.
    EXPECT_NEAR(at(*turned, 0, 0), grey(180), 2) << "the picture's top-right corner at the view's top-left";
    EXPECT_NEAR(at(*turned, 0, 1), grey(235), 2);
    // 4 and -1 are out of range and must leave the direction at 1; setting 1 again changes
    // nothing.
    for (int ignored : {4, -1, 1}) {
        renderer_->setDirection(ignored);
        EXPECT_EQ(renderer_->direction(), 1);
    }
    // Going back to 0 shows that the turn is applied per frame and does not accumulate.
    renderer_->setDirection(0);
    auto upright = draw(corners, 2, 2);
    ASSERT_TRUE(upright);
    EXPECT_NEAR(at(*upright, 0, 0), grey(235), 2);
    EXPECT_NEAR(at(*upright, 1, 1), grey(100), 2);
}

TEST_F(ES2RendererTest, BackgroundDropsTheBuffersAndForegroundMakesThemAgain) {
    auto white = flatFrame(4, 4, 235);
    ASSERT_TRUE(draw(white, 4, 4));
    renderer_->moving2Background();
    EXPECT_FALSE(renderer_->hasVertexBuffers());
    renderer_->didMoving2Background();
    renderer_->moving2Foreground();
    EXPECT_TRUE(renderer_->hasVertexBuffers());
    // Neither picture size nor layer size is given again, so the 4x4 of both must survive the trip
    // to the background.
    auto frame = renderer_->render(white.data());
    ASSERT_TRUE(frame);
    EXPECT_TRUE(near(frame->pixel(1, 1), kWhite, 1));
}
