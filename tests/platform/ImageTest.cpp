/*
 * Checks the image type by sending small pictures through encoding, decoding, cropping and
 * resizing and reading single pixels back. Lossless results are compared exactly and lossy ones
 * within a tolerance, while bad bytes or impossible sizes must give an empty result.
 */
#include <gtest/gtest.h>

#include "platform/Image.h"

using platform::Image;

TEST(ImageTest, PngRoundTripKeepsEveryPixelAndAlpha) {
    Image img(3, 2);
    img.setPixel(0, 0, {255, 0, 0, 255});
    // Half-transparent blue must return as 255 with alpha 128, so colour may not come back scaled
    // by its alpha.
    img.setPixel(2, 1, {0, 0, 255, 128});
    auto png = img.pngData();
    ASSERT_EQ(Image::sniff(png), Image::Format::PNG);
    auto back = Image::decode(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 3);
    EXPECT_EQ(back->pixel(0, 0), (Image::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(back->pixel(2, 1), (Image::RGBA{0, 0, 255, 128}));
    // This pixel was never set: a new image starts out fully transparent black.
    EXPECT_EQ(back->pixel(1, 1), (Image::RGBA{0, 0, 0, 0}));
}

TEST(ImageTest, JpegRoundTripIsCloseAndOpaque) {
    Image img(16, 16);
    img.fill({200, 100, 50, 255});
    auto jpg = img.jpegData(0.95);
    ASSERT_EQ(Image::sniff(jpg), Image::Format::JPEG);
    auto back = Image::decode(jpg);
    ASSERT_TRUE(back);
    auto p = back->pixel(8, 8);
    // JPEG is lossy, so each colour may drift by up to 4; alpha is exact because the format stores
    // none.
    EXPECT_NEAR(p.r, 200, 4);
    EXPECT_NEAR(p.g, 100, 4);
    EXPECT_NEAR(p.b, 50, 4);
    EXPECT_EQ(p.a, 255);
}

TEST(ImageTest, ForeignOrDamagedBytesDecodeToNothing) {
    EXPECT_FALSE(Image::decode({}));
    EXPECT_EQ(Image::sniff({}), Image::Format::Unknown);
    EXPECT_FALSE(Image::decode(platform::dataFromString("not an image")));
    Image img(8, 8);
    img.fill({1, 2, 3, 255});
    auto jpg = img.jpegData();
    jpg.resize(jpg.size() / 3);  // truncated
    auto png = img.pngData();
    png.resize(png.size() / 2);
    EXPECT_FALSE(Image::decode(png));
    // A truncated JPEG may still decode (libjpeg pads it); it must simply not crash.
    (void)Image::decode(jpg);
}

TEST(ImageTest, CropIsIntersectedWithThePictureAndEmptyGivesNothing) {
    Image img(10, 10);
    img.setPixel(9, 9, {9, 9, 9, 255});
    // The rectangle reaches to 25, but the picture ends at 10, leaving 5 by 5 pixels; the marked
    // pixel at 9,9 moves to 4,4.
    auto c = img.cropped(platform::Rect(5, 5, 20, 20));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pixelWidth(), 5);
    EXPECT_EQ(c->pixel(4, 4), (Image::RGBA{9, 9, 9, 255}));
    EXPECT_FALSE(img.cropped(platform::Rect(20, 20, 5, 5)));
    EXPECT_FALSE(img.resized(0, 4));
    // Width and height are taken as given, without keeping the proportions: 10 by 10 becomes 20 by
    // 5.
    auto r = img.resized(20, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixelHeight(), 5);
}
