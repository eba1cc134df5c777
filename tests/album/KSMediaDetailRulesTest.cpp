// The video detail's rules on their own: the nine frame times, the 4:3 thumbnail crop and the
// long share picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "album/KSMediaDetailViewController.h"
#include "album/KSPreviewFrameExtractor.h"
#include "album/KSShareLongPicture.h"
#include "platform/Home.h"
#include "support/TestHome.h"

using platform::Image;
using platform::Picture;
using platform::PicturePtr;
using platform::Rect;
using platform::Size;

namespace {

PicturePtr solid(int w, int h, Image::RGBA c) {
    Image image(w, h, 1.0);
    image.fill(c);
    return Picture::make(std::move(image));
}

TEST(KSMediaDetailRulesTest, NineTimesFromStartToEnd) {
    const auto times = KSPreviewFrameExtractor::frameTimes(60);
    ASSERT_TRUE(times);
    EXPECT_EQ(*times, (std::vector<double>{0, 7.5, 15, 22.5, 30, 37.5, 45, 52.5, 60}));
    // Through single precision, as the times are handed on.
    const auto odd = KSPreviewFrameExtractor::frameTimes(10.1);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->back(), static_cast<double>(10.1f));
}

// No duration worth sampling: nothing is asked for (the screen counts nine failures).
TEST(KSMediaDetailRulesTest, NoTimesForADurationThatIsNotOne) {
    for (double d : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(KSPreviewFrameExtractor::frameTimes(d)) << d;
}

TEST(KSMediaDetailRulesTest, ThumbnailIsTheMiddleFourThirdsClampedToTheFrame) {
    struct Case {
        Size frame;
        Rect crop;
    };
    const Case cases[] = {
        {{640, 360}, {80, 0, 480, 360}},    // 16:9
        {{480, 360}, {0, 0, 480, 360}},     // already 4:3
        {{360, 640}, {0, 0, 360, 640}},     // portrait: the whole width
        {{100, 100}, {0, 0, 100, 100}},     // square
        {{1920, 1080}, {240, 0, 1440, 1080}},
    };
    for (const auto& c : cases) {
        const Rect r = KSPreviewFrameExtractor::thumbnailCropRect(c.frame);
        EXPECT_EQ(r, c.crop) << c.frame.width << "x" << c.frame.height;
        EXPECT_LE(r.maxX(), c.frame.width);
        EXPECT_GE(r.minX(), 0);
    }
}

TEST(KSMediaDetailRulesTest, LongPictureSize) {
    const std::vector<Size> nine(9, Size{640, 360}), eight(8, Size{640, 360});
    EXPECT_EQ(KSShareLongPicture::mixedImageSize(nine, Size{640, 100}), (Size{652, 3392.5}));
    EXPECT_EQ(KSShareLongPicture::mixedImageSize(eight, Size{640, 100}), (Size{652, 3028}));
    // Smaller frames are drawn 640 wide.
    EXPECT_EQ(KSShareLongPicture::mixedImageSize({Size{320, 180}}, Size{320, 50}), (Size{652, 12 + 364.5 + 100}));
    EXPECT_EQ(KSShareLongPicture::mixedImageSize(nine, std::nullopt), (Size{652, 3292.5}));
}

// The frames stacked with a margin of 6 and 4.5 between, the label last, on the dark colour;
// a missing label is left out; no frames, no picture.
TEST(KSMediaDetailRulesTest, LongPictureStacksTheFramesAndTheLabel) {
    std::vector<PicturePtr> frames;
    for (int i = 0; i < 9; ++i) frames.push_back(solid(640, 360, {std::uint8_t(20 * i + 40), 0, 0, 255}));
    auto picture = KSMediaDetailViewController::mixImages(frames, solid(640, 100, {0, 200, 0, 255}));
    ASSERT_TRUE(picture);
    const Image& p = picture->bitmap();
    EXPECT_EQ(p.pixelWidth(), 652);
    EXPECT_EQ(p.pixelHeight(), 3393);
    const Image::RGBA dark{28, 28, 28, 255};
    EXPECT_EQ(p.pixel(2, 2), dark);
    EXPECT_EQ(p.pixel(649, 200), dark);
    for (int i = 0; i < 9; ++i) {
        const int y = static_cast<int>(6 + i * 364.5 + 180);
        EXPECT_EQ(p.pixel(320, y).r, 20 * i + 40) << i;
    }
    EXPECT_EQ(p.pixel(320, 6 + 9 * 364.5 + 50).g, 200);
    EXPECT_EQ(p.pixel(320, 3391), dark);

    auto noLabel = KSMediaDetailViewController::mixImages(frames, nullptr);
    ASSERT_TRUE(noLabel);
    EXPECT_EQ(noLabel->bitmap().pixelHeight(), 3293);
    // Frames of any width are drawn 640 wide.
    auto small = KSMediaDetailViewController::mixImages({solid(320, 180, {255, 255, 255, 255})}, nullptr);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->bitmap().pixelHeight(), 12 + 365);
    EXPECT_EQ(small->bitmap().pixel(640, 100).r, 255);
    EXPECT_FALSE(KSMediaDetailViewController::mixImages({}, solid(640, 100, {0, 200, 0, 255})));
}

}  // namespace

// The kept copy of a long picture is named by the library item's file name: a name without a
// last part names no copy, so removing "its" copy can never reach the folder of copies or the
// documents folder above it.
class KSShareLongPictureCopyTest : public testing_support::TestHome {};

TEST_F(KSShareLongPictureCopyTest, ANameWithoutALastPartNamesNoCopyAndRemovesNothing) {
    namespace fs = std::filesystem;
    const fs::path documents = platform::Home::documents();
    const fs::path folder = documents / KSShareLongPicture::kFolder;
    fs::create_directories(folder);
    std::ofstream(folder / "IMG_0001.JPG") << "kept";
    std::ofstream(folder / "IMG_0002.JPG") << "kept";
    std::ofstream(documents / "other.txt") << "kept";
    for (const std::string name : {"", ".", "..", "photos/", "photos/..", "/"}) {
        SCOPED_TRACE("\"" + name + "\"");
        EXPECT_EQ(KSShareLongPicture::copyPath(name), "");
        EXPECT_FALSE(KSShareLongPicture::hasCopy(name));
        KSShareLongPicture::removeCopy(name);
        EXPECT_TRUE(fs::exists(folder / "IMG_0001.JPG"));
        EXPECT_TRUE(fs::exists(documents / "other.txt"));
    }
    // A library name with a folder keeps only its last part.
    EXPECT_EQ(KSShareLongPicture::copyPath("DCIM/IMG_0001.JPG"), (folder / "IMG_0001.JPG").string());
    EXPECT_TRUE(KSShareLongPicture::hasCopy("DCIM/IMG_0001.JPG"));
    KSShareLongPicture::removeCopy("DCIM/IMG_0001.JPG");
    EXPECT_FALSE(fs::exists(folder / "IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(folder / "IMG_0002.JPG"));
}
