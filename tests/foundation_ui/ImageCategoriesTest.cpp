/*
 * Exercises the colour, picture, text and web image helpers with small inputs whose results can be
 * worked out by hand. Pictures are made in memory, either in one solid colour or with each pixel's
 * position written into its colour, so that a crop or a turn can be checked by reading back a few
 * pixels. Much of the checking turns on the difference between points and pixels, which the
 * picture's scale links. The web image test swaps the loader's shared transport for a local one
 * and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UIKitFixture.h"
#include "foundation/ui/DrawingHelpers.h"
#include "foundation/ui/UIColorAddition.h"
#include "foundation/ui/UIColorYYAdditions.h"
#include "foundation/ui/UIImageAddition1.h"
#include "foundation/ui/UIImageViewKSWebImage.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"

using platform::Color;
using platform::Image;
using platform::Picture;
using platform::PicturePtr;
using platform::Rect;
using platform::Size;

namespace {

// A picture whose pixel (x, y) has red x and green y, at a scale.
PicturePtr gradientPicture(int w, int h, double scale) {
    // w and h count pixels, so the size in points is w / scale by h / scale. A channel holds 0 to
    // 255, so positions stay distinct up to 256 pixels a side; beyond that the values wrap round.
    Image img(w, h, scale);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255});
    return Picture::make(std::move(img));
}

}  // namespace

using ImageCategoriesTest = UIKitFixture;

TEST_F(ImageCategoriesTest, HexColourTexts) {
    struct Case {
        std::string text;
        int r, g, b;
        bool black;
    };
    // Leading hashes are dropped and digits past the sixth are ignored, so the aa in ff8000aa does
    // not become the alpha. Text that is too short gives black. Each pair is read up to its first
    // bad digit: zz gives 0 and 1z gives 1.
    std::vector<Case> cases = {
        {"#FF8000", 255, 128, 0, false}, {"FF8000", 255, 128, 0, false}, {"ff8000aa", 255, 128, 0, false},
        {"##FF8000", 255, 128, 0, false}, {"#FFF", 0, 0, 0, true},       {"", 0, 0, 0, true},
        {"zz8000", 0, 128, 0, false},     {"1z8000", 1, 128, 0, false},
    };
    for (const auto& c : cases) {
        Color col = UIColorYYAdditions::colorWithHexString(c.text);
        EXPECT_EQ(col.r8(), c.r) << c.text;
        EXPECT_EQ(col.g8(), c.g) << c.text;
        EXPECT_EQ(col.b8(), c.b) << c.text;
        EXPECT_EQ(col.alpha, 1.0) << c.text;
        // The black given for unusable text is a grey colour, which tells it apart from a colour
        // read out of valid digits.
        EXPECT_EQ(col.grey, c.black) << c.text;
    }
    // Divided in single precision, as the phone's float arithmetic gives it.
    EXPECT_EQ(UIColorYYAdditions::colorWithHexString("808080").red, static_cast<double>(128.0f / 255.0f));
    EXPECT_FLOAT_EQ(static_cast<float>(UIColorYYAdditions::colorWithHexString("FF8000", 0.5f).alpha), 0.5f);

    Color green = UIColorAddition::convertHexColorToUIColor(0x00FF00);
    EXPECT_EQ(green, Color::rgb(0, 1, 0, 1));
    // The components come back in the order they were given, as whole numbers from 0 to 255.
    auto comps = UIColorAddition::convertColorToRBG(UIColorAddition::red(255, 128, 1, 1));
    ASSERT_TRUE(comps);
    EXPECT_EQ(*comps, (std::array<int, 3>{255, 128, 1}));
    // A grey colour has no three components to hand out, so the result is empty.
    EXPECT_FALSE(UIColorAddition::convertColorToRBG(Color::white(0.5, 0.5)));
}

TEST_F(ImageCategoriesTest, CropCountsPointsTimesTheScaleAndIsCutToThePicture) {
    // 100 x 80 pixels at scale 2 are 50 x 40 points.
    PicturePtr img = gradientPicture(100, 80, 2);
    // In pixels the rectangle starts at 20 and is 40 wide, so it covers 20 to 59. The corner
    // pixels below carry exactly these numbers.
    PicturePtr crop = UIImageYYAdditions::cropWithCropRect(img, Rect(10, 10, 20, 20));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->scale(), 2);
    EXPECT_EQ(crop->size(), (Size{20, 20}));
    EXPECT_EQ(crop->bitmap().pixelWidth(), 40);
    EXPECT_EQ(crop->bitmap().pixel(0, 0), (Image::RGBA{20, 20, 0, 255}));
    EXPECT_EQ(crop->bitmap().pixel(39, 39), (Image::RGBA{59, 59, 0, 255}));
    // Reaching past the picture: the part inside.
    PicturePtr edge = UIImageYYAdditions::cropWithCropRect(img, Rect(40, 30, 50, 50));
    ASSERT_TRUE(edge);
    // The rectangle starts at pixel (80, 60) and is cut at (100, 80), which leaves 20 x 20.
    EXPECT_EQ(edge->bitmap().pixelWidth(), 20);
    EXPECT_EQ(edge->bitmap().pixelHeight(), 20);
    EXPECT_EQ(edge->bitmap().pixel(0, 0), (Image::RGBA{80, 60, 0, 255}));
    // Entirely outside, or empty: nothing.
    EXPECT_FALSE(UIImageYYAdditions::cropWithCropRect(img, Rect(60, 0, 10, 10)));
    EXPECT_FALSE(UIImageYYAdditions::cropWithCropRect(img, Rect(5, 5, 0, 10)));
    EXPECT_FALSE(UIImageYYAdditions::cropWithCropRect(nullptr, Rect(0, 0, 1, 1)));
    EXPECT_FALSE(UIImageAddition1::imageAtRect(img, Rect(-20, -20, 10, 10)));
    // Unlike cropWithCropRect, imageAtRect takes the rectangle in pixels and returns a picture at
    // scale 1: 20 x 20 here, where the other gives 40 x 40 pixels.
    auto pixels = UIImageAddition1::imageAtRect(img, Rect(10, 10, 20, 20));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->scale(), 1);
    EXPECT_EQ(pixels->size(), (Size{20, 20}));
}

TEST_F(ImageCategoriesTest, AspectFitAndFillPlaceThePicture) {
    // Fit uses the smaller of the two ratios, 100 / 200 = 0.5, giving 100 x 50, centred at y =
    // (100 - 50) / 2 = 25.
    EXPECT_EQ(UIImageAddition1::aspectRect({200, 100}, {100, 100}, false), Rect(0, 25, 100, 50));
    // Fill uses the larger ratio, 100 / 100 = 1, so the picture stays 200 wide and hangs over by
    // 50 on both sides: x = (100 - 200) / 2 = -50.
    EXPECT_EQ(UIImageAddition1::aspectRect({200, 100}, {100, 100}, true), Rect(-50, 0, 200, 100));
    EXPECT_EQ(UIImageAddition1::aspectRect({100, 200}, {100, 100}, false), Rect(25, 0, 50, 100));
    EXPECT_EQ(UIImageAddition1::aspectRect({100, 200}, {100, 100}, true), Rect(0, -50, 100, 200));
    EXPECT_EQ(UIImageAddition1::aspectRect({100, 100}, {100, 100}, true), Rect(0, 0, 100, 100));
    // Drawn: a red 200 x 100 picture fit into 100 x 100 leaves clear bands above and below.
    Image red(200, 100);
    red.fill({255, 0, 0, 255});
    auto fit = UIImageAddition1::imageByScalingProportionallyToSize(Picture::make(red), {100, 100});
    ASSERT_TRUE(fit);
    // The picture covers rows 25 to 74, so row 10 lies in the upper clear band. With fill the same
    // pixel is red.
    EXPECT_EQ(fit->bitmap().pixel(50, 10).a, 0);
    EXPECT_EQ(fit->bitmap().pixel(50, 50), (Image::RGBA{255, 0, 0, 255}));
    auto fill = UIImageAddition1::imageByScalingProportionallyToMinimumSize(Picture::make(red), {100, 100});
    EXPECT_EQ(fill->bitmap().pixel(50, 10), (Image::RGBA{255, 0, 0, 255}));
}

TEST_F(ImageCategoriesTest, MakingScalingTurningAndTypingPictures) {
    auto solid = UIImageYYAdditions::imageWithColor(Color::rgb255(10, 20, 30), {3, 2});
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->scale(), 1);
    EXPECT_EQ(solid->bitmap().pixel(2, 1), (Image::RGBA{10, 20, 30, 255}));
    auto turned = UIImageAddition1::imageRotatedByDegrees(gradientPicture(200, 100, 1), 90);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), (Size{100, 200}));
    // Clockwise: the picture's top-left corner goes to the top-right.
    EXPECT_LT(turned->bitmap().pixel(98, 2).r, 8);
    EXPECT_LT(turned->bitmap().pixel(98, 2).g, 8);
    // 4 x 4 pixels at scale 2 measure 2 x 2 points, and the grey copy keeps that size. An
    // unpainted bitmap comes out as opaque black.
    auto grey = UIImageYYAdditions::grayscaleImage(Picture::make(Image(4, 4, 2)));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), (Size{2, 2}));
    EXPECT_EQ(grey->bitmap().pixel(0, 0), (Image::RGBA{0, 0, 0, 255}));
    auto tinted = UIImageAddition1::colorizeImage(UIImageYYAdditions::imageWithColor(Color::whiteColor(), {2, 2}),
                                                  Color::rgb255(0, 0, 255));
    EXPECT_EQ(tinted->bitmap().pixel(1, 1), (Image::RGBA{0, 0, 255, 255}));
    EXPECT_FALSE(imageScaledToSize(nullptr, {10, 10}));
    EXPECT_EQ(imageScaledToSize(solid, {6, 4})->size(), (Size{6, 4}));

    using UIImageAddition1::contentTypeForImageData;
    // The type is judged from the first byte, so a single 0x4D is enough for TIFF. Empty data and
    // an unknown first byte give no type.
    EXPECT_EQ(contentTypeForImageData({0x89, 0x50}), "image/png");
    EXPECT_EQ(contentTypeForImageData({0xFF, 0xD8}), "image/jpeg");
    EXPECT_EQ(contentTypeForImageData({0x4D}), "image/tiff");
    EXPECT_FALSE(contentTypeForImageData({}));
    EXPECT_FALSE(contentTypeForImageData({0x00}));
}

TEST_F(ImageCategoriesTest, TextMeasurementHelpers) {
    EXPECT_EQ(textSizeWithFont(std::nullopt, platform::Font::systemFont(14)), (Size{0, 0}));
    double regular = systemFontLineHeight(false, 14), bold = systemFontLineHeight(true, 14);
    EXPECT_GT(regular, 14);
    EXPECT_GE(bold, regular - 1e-9);
    Rect r = textBoundingRectWithFont("a sentence long enough to wrap twice or more", platform::Font::systemFont(14), 100);
    EXPECT_LE(r.width(), 100);
    // More than two line heights means at least three lines, so the text did wrap twice within the
    // width of 100.
    EXPECT_GT(r.height(), 2 * platform::Font::systemFont(14).lineHeight());
}

TEST_F(ImageCategoriesTest, WebImageShowsThePlaceholderUntilAPictureArrives) {
    Image dot(1, 1);
    dot.fill({1, 2, 3, 255});
    platform::Data png = dot.pngData();
    // The transport answers at once, without a network. It holds its own copy of the PNG bytes,
    // because the loader keeps the function after this statement ends.
    platform::ImageLoader::setTransport([png](const std::string& url, std::chrono::milliseconds,
                                             std::function<void(std::optional<platform::Data>, std::optional<platform::Error>)> done) {
        if (url == "http://127.0.0.1/ok.png")
            done(png, std::nullopt);
        else
            done(std::nullopt, platform::Error{"test", -1, "refused"});
    });
    auto placeholder = UIImageYYAdditions::imageWithColor(Color::whiteColor(), {1, 1});
    auto view = std::make_shared<platform::ImageView>();
    int calls = 0;
    UIImageViewKSWebImage::ks_setImageWithURL(*view, "http://127.0.0.1/missing.png", placeholder,
                                              [&](PicturePtr, std::optional<platform::Error>, const std::string&) { ++calls; });
    // No time passes, but queued work gets its turn, so the failure has been handled before the
    // checks.
    advance(0);
    EXPECT_EQ(view->image(), placeholder);
    // A failed load leaves the placeholder in place and does not call the completion.
    EXPECT_EQ(calls, 0);
    std::string got;
    UIImageViewKSWebImage::ks_setImageWithURL(*view, "http://127.0.0.1/ok.png", placeholder,
                                              [&](PicturePtr p, std::optional<platform::Error> e, const std::string& url) {
                                                  ++calls;
                                                  got = url;
                                                  EXPECT_TRUE(p);
                                                  EXPECT_FALSE(e);
                                              });
    advance(0);
    // The count is still shared with the first request, so 1 also shows that the failed one did
    // not report late.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, "http://127.0.0.1/ok.png");
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->bitmap().pixel(0, 0), (Image::RGBA{1, 2, 3, 255}));
    // The transport is shared by the whole process and would otherwise stay in force for later
    // tests.
    platform::ImageLoader::setTransport(nullptr);
}
