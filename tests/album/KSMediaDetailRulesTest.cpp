// The video detail's rules on their own: the nine frame times, the 4:3 thumbnail crop, the
// long share picture and the name of a video kept in the app's folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "album/KSCarCameraVideo.h"
#include "album/KSMediaDetailViewController.h"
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
    const auto times = KSMediaDetailViewController::frameTimes(60);
    ASSERT_TRUE(times);
    EXPECT_EQ(*times, (std::vector<double>{0, 7.5, 15, 22.5, 30, 37.5, 45, 52.5, 60}));
    // Through single precision, as the times are handed on.
    const auto odd = KSMediaDetailViewController::frameTimes(10.1);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->back(), static_cast<double>(10.1f));
}

// No duration worth sampling: nothing is asked for (the screen counts nine failures).
TEST(KSMediaDetailRulesTest, NoTimesForADurationThatIsNotOne) {
    for (double d : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(KSMediaDetailViewController::frameTimes(d)) << d;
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
        const Rect r = KSMediaDetailViewController::thumbnailCropRect(c.frame);
        EXPECT_EQ(r, c.crop) << c.frame.width << "x" << c.frame.height;
        EXPECT_LE(r.maxX(), c.frame.width);
        EXPECT_GE(r.minX(), 0);
    }
}

TEST(KSMediaDetailRulesTest, LongPictureSize) {
    const std::vector<Size> nine(9, Size{640, 360}), eight(8, Size{640, 360});
    EXPECT_EQ(KSMediaDetailViewController::mixedImageSize(nine, Size{640, 100}), (Size{652, 3392.5}));
    EXPECT_EQ(KSMediaDetailViewController::mixedImageSize(eight, Size{640, 100}), (Size{652, 3028}));
    // Smaller frames are drawn 640 wide.
    EXPECT_EQ(KSMediaDetailViewController::mixedImageSize({Size{320, 180}}, Size{320, 50}), (Size{652, 12 + 364.5 + 100}));
    EXPECT_EQ(KSMediaDetailViewController::mixedImageSize(nine, std::nullopt), (Size{652, 3292.5}));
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

class KSMediaDetailFolderNameTest : public testing_support::TestHome {};

// Camera digits as they stand, whatever the phone's time zone; an unreadable time falls back
// to the safe local name.
TEST_F(KSMediaDetailFolderNameTest, AppFolderNameIsTheCameraTime) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    struct Case {
        const char* time;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"2016/05/20 14:03:07", "2016_0520_140307_001.MP4", "2016_05_20 14:03:07.MP4"},
        {"2016/5/2 4:03:07", "x.MP4", "2016_05_02 04:03:07.MP4"},
        {"", "2016_0520_140307_001.MP4", "2016_0520_140307_001.MP4"},
        {"yesterday", "clip.mov", "clip.mov.MP4"},
        {"2016/13/20 14:03:07", "../../evil", ".._.._evil.MP4"},
        {"2016/05/20 14:03:07 extra", "a.MP4", "a.MP4"},
    };
    for (const auto& c : cases) {
        KSCarCameraVideo v;
        v.setVideoName(c.name);
        v.setVideoTime(c.time);
        EXPECT_EQ(KSMediaDetailViewController::sandBoxFileName(v), c.expected) << c.time << " / " << c.name;
    }
    unsetenv("TZ");
    tzset();
}

// Keeping a download in the app's folder: a loop and an emergency clip of the same second are
// both kept (nothing replaced), and a copy across file systems appears whole or not at all.
class KSMediaDetailKeepTest : public testing_support::TestHome {
protected:
    static void write(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path folder() const { return std::filesystem::path(home()) / "Documents" / "videoFile"; }
};

TEST_F(KSMediaDetailKeepTest, ClipsOfOneSecondAreAllKept) {
    const std::string name = "2016_05_20 14:03:07.MP4";
    const std::vector<std::string> expected = {name, "2016_05_20 14:03:07 (2).MP4", "2016_05_20 14:03:07 (3).MP4"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto source = std::filesystem::path(home()) / "Library" / "Caches" / "WrenFileDown" / "clip";
        write(source, "clip " + std::to_string(i));
        auto kept = KSMediaDetailViewController::keepInFolder(source.string(), folder().string(), name);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, (folder() / expected[i]).string());
        EXPECT_FALSE(std::filesystem::exists(source));
    }
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(read(folder() / expected[i]), "clip " + std::to_string(i));
}

TEST_F(KSMediaDetailKeepTest, ACopyAcrossFileSystemsAppearsWholeOrNotAtAll) {
    // The download on another file system than the app's documents.
    const std::filesystem::path elsewhere = "/dev/shm";
    struct stat a {}, b {};
    if (::stat(elsewhere.c_str(), &a) != 0 || ::stat(home().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at " << elsewhere;
    const auto source = elsewhere / ("keep-test-" + std::to_string(::getpid()) + ".MP4");
    const std::string bytes(3'000'000, 'v');
    write(source, bytes);
    // A copy cut short earlier left its temporary file: it is replaced, never shown.
    const auto partial = folder().parent_path() / ".videoFile.partial";
    write(partial, "cut");
    write(folder() / "2016_05_20 14:03:07.MP4", "the loop clip");
    auto kept = KSMediaDetailViewController::keepInFolder(source.string(), folder().string(), "2016_05_20 14:03:07.MP4");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (folder() / "2016_05_20 14:03:07 (2).MP4").string());
    EXPECT_EQ(read(*kept), bytes);
    EXPECT_EQ(read(folder() / "2016_05_20 14:03:07.MP4"), "the loop clip");
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_FALSE(std::filesystem::exists(partial));

    // A source that cannot be read: nothing appears in the folder, no temporary file stays.
    auto none = KSMediaDetailViewController::keepInFolder((elsewhere / "no-such-download.MP4").string(),
                                                          folder().string(), "2016_05_21 09:00:00.MP4");
    EXPECT_FALSE(none);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);
    EXPECT_FALSE(std::filesystem::exists(partial));
}

}  // namespace
