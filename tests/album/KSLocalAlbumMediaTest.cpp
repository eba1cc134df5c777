/*
 * Checks how album records turn files and library assets into types, dates and duration texts, how
 * the picture loaders deliver, and that the album database holds no tables. The fixture replaces
 * the generator factory with one that looks up durations by file name, so a test fills that map
 * before a record or loader asks for a file. Tests about dates also set the time zone before they
 * make their records. The loader test runs the main loop itself to see what arrives at once and
 * what arrives later.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sqlite3.h>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSLocalAlbumManager.h"
#include "album/KSLocalAlbumMedia.h"
#include "album/UIImageViewAssetImageView.h"
#include "platform/AssetImageGenerator.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/services/PhotoLibrary.h"
#include "support/TestHome.h"

namespace {

// A generator that knows a few files' durations and pictures, so records and loaders are
// checked without the media engine.
class FakeGenerator : public platform::AssetImageGenerator {
public:
    FakeGenerator(double duration, bool picture) : duration_(duration), picture_(picture) {}
    void setMaximumSize(platform::Size pixels) override { max_ = pixels; }
    double duration() override { return duration_; }
    // The picture has exactly the maximum size that was set, or 64 by 36 without one, so a test
    // can check the size a loader asked for. The wanted time is ignored.
    std::optional<platform::Image> copyFrameAtTime(double, double*) override {
        if (!picture_) return std::nullopt;
        platform::Image image(int(max_.width > 0 ? max_.width : 64), int(max_.height > 0 ? max_.height : 36));
        image.fill({10, 200, 30, 255});
        return image;
    }
    // The handler is never called, so code under test that waited for this path would get no
    // picture.
    void generateFramesAsynchronously(std::vector<double>, Handler) override {}
    void cancelAllFrameGeneration() override {}

private:
    double duration_;
    bool picture_;
    platform::Size max_{};
};

class KSLocalAlbumMediaTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::Device::setSystemVersion("9.3");
        platform::Localization::setPreferredLanguages({"en"});
        // Just the last part of the path is looked up, so "/x/a.MP4" finds "a.MP4". A file not in
        // the map gets NAN, a duration that cannot be read, and no picture.
        platform::AssetImageGenerator::setFactory([this](const std::string& url) -> std::shared_ptr<platform::AssetImageGenerator> {
            auto it = durations.find(std::filesystem::path(url).filename().string());
            if (it == durations.end()) return std::make_shared<FakeGenerator>(NAN, false);
            return std::make_shared<FakeGenerator>(it->second, pictures);
        });
    }
    void TearDown() override {
        // The factory captures the fixture, so it has to be removed before the fixture is
        // destroyed.
        platform::AssetImageGenerator::setFactory(nullptr);
        TestHome::TearDown();
    }
    std::map<std::string, double> durations;
    bool pictures = true;
};

TEST_F(KSLocalAlbumMediaTest, DurationTexts) {
    KSLocalAlbumMedia m({100, 100});
    // Durations round to the nearest second before they are split: 59.4 gives 00:59, but 59.6
    // becomes 60 and so 01:00. Minutes are not carried into hours: 3725 s is 62 * 60 + 5, shown as
    // 62:05.
    durations = {{"a.MP4", 59.4}, {"b.MP4", 59.6}, {"c.MP4", 3725.2}, {"d.MP4", 0.2}};
    EXPECT_EQ(m.mediaDurationWithURL("/x/a.MP4", true, 0), "00:59");
    EXPECT_EQ(m.mediaDurationWithURL("/x/b.MP4", true, 0), "01:00");
    EXPECT_EQ(m.mediaDurationWithURL("/x/c.MP4", true, 0), "62:05");
    EXPECT_EQ(m.mediaDurationWithURL("/x/d.MP4", true, 0), "00:00");
    // The unknown file's duration is NAN, which must end as 00:00 and not reach a conversion to an
    // integer.
    EXPECT_EQ(m.mediaDurationWithURL("/x/unknown.MP4", true, 0), "00:00");
    // With false, the seconds come from the last argument and no file is asked, hence the empty
    // path.
    EXPECT_EQ(m.mediaDurationWithURL("", false, 3600), "60:00");
    EXPECT_EQ(m.mediaDurationWithURL("", false, 61), "01:01");
}

TEST_F(KSLocalAlbumMediaTest, FilesOfTheAppFolderAreDatedByTheirNames) {
    ASSERT_TRUE(platform::TimeZone::setDefault("Asia/Shanghai"));
    durations = {{"2016_05_12 10:30:22.MP4", 125.6}, {"2016_05_12 10:30:22 (2).MP4", 60.2}};
    struct Row {
        std::string path, compare, created, duration;
    };
    // The compare text is the file name without its extension; the created text drops the seconds.
    // The name's time is taken as local, so Shanghai does not shift it. Undated names have an
    // empty duration, not the 00:00 an unknown file would give, so no duration is made for them.
    // Without a slash or an extension the compare text is empty too.
    const Row rows[] = {
        {"/d/videoFile/2016_05_12 10:30:22.MP4", "2016_05_12 10:30:22", "2016-05-12 10:30", "02:06"},
        // A second clip of the same second keeps the date; a name that only looks like one does not.
        {"/d/videoFile/2016_05_12 10:30:22 (2).MP4", "2016_05_12 10:30:22 (2)", "2016-05-12 10:30", "01:00"},
        {"/d/videoFile/2016_05_12 10:30:22 (x).MP4", "2016_05_12 10:30:22 (x)", "", ""},
        {"/d/videoFile/clip.MP4", "clip", "", ""},
        {"/d/videoFile/noext", "", "", ""},
        {"noslash.MP4", "", "", ""},
        {"", "", "", ""},
    };
    for (const Row& row : rows) {
        KSLocalAlbumMedia m({100, 100});
        m.setLocalURL(row.path);
        EXPECT_FALSE(m.isAssetFile());
        EXPECT_EQ(m.mediaType(), 2u);
        EXPECT_EQ(m.localURL(), row.path);
        EXPECT_EQ(m.compareDateString(), row.compare) << row.path;
        EXPECT_EQ(m.createDateString(), row.created) << row.path;
        EXPECT_EQ(m.videoDuration(), row.duration) << row.path;
    }
}

TEST_F(KSLocalAlbumMediaTest, LibraryPhotosAreLocalAndLibraryVideosUtc) {
    ASSERT_TRUE(platform::TimeZone::setDefault("Asia/Shanghai"));
    platform::PhotoAsset photo;
    photo.mediaType = platform::PhotoMediaType::Image;
    // Parsed as UTC, so the instant is fixed. Shanghai is eight hours ahead: the photo's compare
    // text reads 22:03:07, while the video, with the same date, keeps 14:03:07.
    photo.creationDate = *platform::DateFormatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC").parse("2016-05-20 14:03:07");
    platform::PhotoAsset video = photo;
    video.mediaType = platform::PhotoMediaType::Video;
    video.url = "/lib/v.MP4";
    durations = {{"v.MP4", 10.6}};
    KSLocalAlbumMedia p({100, 100}), v({100, 100});
    p.setAlAsset(photo);
    v.setAlAsset(video);
    EXPECT_TRUE(p.isAssetFile());
    EXPECT_EQ(p.mediaType(), 0u);
    EXPECT_EQ(p.compareDateString(), "2016_05_20 22:03:07");
    // A photo has no length but still gets a text, 00:00. The video's 10.6 s round up to 00:11.
    EXPECT_EQ(p.videoDuration(), "00:00");
    EXPECT_EQ(v.mediaType(), 1u);
    EXPECT_EQ(v.compareDateString(), "2016_05_20 14:03:07");
    EXPECT_EQ(v.createDateString(), "2016-05-20 14:03");
    EXPECT_EQ(v.videoDuration(), "00:11");
}

TEST_F(KSLocalAlbumMediaTest, LoadersReportOnceOnTheMainLoop) {
    auto view = std::make_shared<platform::ImageView>();
    int calls = 0;
    // No item: nothing at all.
    UIImageViewAssetImageView::setImageWithAlaseet(view, std::nullopt, {50, 50}, [&](bool, const platform::PicturePtr&) { ++calls; });
    // Gives a late callback time to arrive; checking the count straight after the call would miss
    // one.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 0);

    // A video the library could take: the generator's picture, at once, at the pixel size.
    const std::string movie = home() + "/m.MP4";
    {
        // ftyp + moov/mvhd: the smallest file the library calls a movie.
        std::string bytes("\0\0\0\x10" "ftypisom\0\0\x02\0", 16);
        std::string mvhd(100, '\0');
        mvhd[11] = char(0xe8), mvhd[10] = 0x03;  // time scale 1000
        mvhd[15] = char(0xb8), mvhd[14] = 0x0b;  // duration 3000
        std::string box = std::string("\0\0\0") + char(108) + "mvhd" + mvhd;
        bytes += std::string("\0\0\0") + char(116) + "moov" + box;
        std::ofstream(movie, std::ios::binary) << bytes;
    }
    ASSERT_TRUE(platform::PhotoLibrary::shared().isVideoCompatible(movie));
    durations = {{"m.MP4", 3}};
    bool ok = false;
    platform::PicturePtr got;
    UIImageViewAssetImageView::setImageWithUrl(view, movie, {50, 40}, [&](bool delivered, const platform::PicturePtr& p) {
        ok = delivered;
        got = p;
        ++calls;
    });
    // The main loop has not run since the call, so the callback must have come from inside it.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(got);
    // The view and the callback get the same picture object, not two copies.
    EXPECT_EQ(view->image(), got);
    // The size is given in points and the picture is made in pixels, so 50 points on a screen of
    // scale 2 would be 100 pixels wide.
    EXPECT_EQ(got->bitmap().pixelWidth(), int(50 * platform::Screen::scale()));

    // Random bytes: neither reader has a picture; (false, none) on the main loop, the old picture stays.
    const auto before = view->image();
    const std::string junk = home() + "/junk.MP4";
    std::ofstream(junk) << "random bytes, no video";
    calls = 0;
    bool onMain = false;
    UIImageViewAssetImageView::setImageWithUrl(view, junk, {50, 40}, [&](bool delivered, const platform::PicturePtr& p) {
        ok = delivered;
        got = p;
        onMain = platform::RunLoop::main().isMainThread();
        ++calls;
    });
    // Still zero straight after the call: a failure is reported later through the main loop,
    // unlike the success above. A caller must cope with both orders.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return calls > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(got);
    // A failed load leaves the view's picture alone, so a caller that wants it cleared has to do
    // that itself.
    EXPECT_EQ(view->image(), before);
}

TEST_F(KSLocalAlbumMediaTest, TheAlbumDatabaseIsAnEmptyFile) {
    // Asking for the shared manager is enough to create the file; the test checks that it exists
    // without any other call.
    auto& manager = KSLocalAlbumManager::shareLocalAlbumManager();
    const std::string path = home() + "/Library/album/album.sqlite";
    EXPECT_EQ(manager.dataBasePath(), path);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Taken before the album is walked, to be compared with the size afterwards.
    const auto size = std::filesystem::file_size(path);
    sqlite3* db = nullptr;
    // Opened read-only, so the test can neither create a missing file nor change the one it is
    // measuring.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // sqlite_master has a row for every table and index, so a count of 0 means a valid database
    // with no schema.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0);
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // statements open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Walking the album stores nothing.
    manager.updateLocalAlbumDB();
    platform::PhotoLibrary::shared().waitIdle();
    // The walk's answers may come through the main loop after the library is idle, so it runs a
    // little before the size is compared.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

}  // namespace
