/*
 * Draws small view trees and checks single pixels of the result. One test goes through a PNG file
 * on disk and back through the decoder, covering background, border and text; the other reads the
 * rendered image directly, covering hidden, half-transparent and clipped views. Colours are
 * compared with a small tolerance, and text is detected by counting dark pixels rather than by
 * matching glyph shapes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "UIFixture.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"

using namespace platform;

namespace {

// The tolerance applies to each channel separately and alpha is not compared.
bool isColor(Image::RGBA p, int r, int g, int b, int tolerance = 2) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// Nearly black pixels (text) inside a pixel rectangle.
int darkPixels(const Image& img, int x0, int y0, int x1, int y1) {
    // The right and bottom edges are excluded, and the rectangle is not clamped to the image. The
    // limit of 200 leaves out the other colours of the test: red sums to 255, the blue background
    // to 360 and white to 765.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            auto p = img.pixel(x, y);
            if (p.r + p.g + p.b < 200) ++n;
        }
    return n;
}

}  // namespace

using RenderTest = UIFixture;

TEST_F(RenderTest, SmallTreeToPngShowsBackgroundBorderAndText) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 60));
    root->setBackgroundColor(Color::rgb255(20, 120, 220));
    root->layer().setBorderWidth(2);
    root->layer().setBorderColor(Color::rgb255(255, 0, 0));
    auto label = std::make_shared<Label>(Rect(10, 20, 80, 30));
    label->setText("Hi");
    label->setTextColor(Color::blackColor());
    label->setBackgroundColor(Color::whiteColor());
    root->addSubview(label);

    std::string path = home() + "/shot.png";
    ASSERT_TRUE(Renderer::screenshot(*root, path));
    auto png = readFile(path);
    ASSERT_TRUE(png);
    auto img = Image::decode(*png);
    ASSERT_TRUE(img);
    // Scale 2: 200 x 120 pixels.
    EXPECT_EQ(img->pixelWidth(), 200);
    EXPECT_EQ(img->pixelHeight(), 120);
    // The border: 2 points (4 pixels) of red along every edge, drawn over the background.
    EXPECT_TRUE(isColor(img->pixel(1, 60), 255, 0, 0));
    EXPECT_TRUE(isColor(img->pixel(198, 60), 255, 0, 0));
    EXPECT_TRUE(isColor(img->pixel(100, 1), 255, 0, 0));
    EXPECT_TRUE(isColor(img->pixel(100, 118), 255, 0, 0));
    // The background just inside the border and outside the label.
    EXPECT_TRUE(isColor(img->pixel(8, 8), 20, 120, 220));
    EXPECT_TRUE(isColor(img->pixel(190, 110), 20, 120, 220));
    // The label's white box with dark text inside its frame (20..180, 40..100 pixels), and
    // none of the text outside it.
    EXPECT_TRUE(isColor(img->pixel(22, 42), 255, 255, 255));
    EXPECT_GT(darkPixels(*img, 20, 40, 180, 100), 40);
    // Starts at 4, just inside the border, and ends at row 38, above the label's top edge at row
    // 40.
    EXPECT_EQ(darkPixels(*img, 4, 4, 196, 38), 0);
}

TEST_F(RenderTest, HiddenTransparentAndClippedViewsDrawAccordingly) {
    auto root = std::make_shared<View>(Rect(0, 0, 40, 40));
    root->setBackgroundColor(Color::whiteColor());
    auto hidden = std::make_shared<View>(Rect(0, 0, 10, 10));
    hidden->setBackgroundColor(Color::blackColor());
    hidden->setHidden(true);
    auto half = std::make_shared<View>(Rect(10, 0, 10, 10));
    // Black at alpha 0.5 over white gives 255 * 0.5 = 127.5 per channel, hence the expected 128
    // with a tolerance of 3.
    half->setBackgroundColor(Color::blackColor());
    half->setAlpha(0.5);
    auto clip = std::make_shared<View>(Rect(0, 20, 10, 10));
    clip->setClipsToBounds(true);
    // Without clipping this view would cover x 0 to 30 from y 20 down, so (15, 25) would be black;
    // its parent cuts it off at x 10.
    auto big = std::make_shared<View>(Rect(0, 0, 30, 30));
    big->setBackgroundColor(Color::blackColor());
    clip->addSubview(big);
    root->addSubview(hidden);
    root->addSubview(half);
    root->addSubview(clip);
    Image img = Renderer::renderView(*root, 1);
    EXPECT_TRUE(isColor(img.pixel(5, 5), 255, 255, 255));
    EXPECT_TRUE(isColor(img.pixel(15, 5), 128, 128, 128, 3));
    EXPECT_TRUE(isColor(img.pixel(5, 25), 0, 0, 0));
    EXPECT_TRUE(isColor(img.pixel(15, 25), 255, 255, 255));  // clipped away
}
