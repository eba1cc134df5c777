// Keeping a camera file on the phone, against the camera simulator: download, then the photo
// library, then the app's folder; the free-space check; a save stopped or forgotten; a photo
// read and written into the library.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSAlbumSaveService.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSLocalAlbumMedia.h"
#include "platform/Home.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "platform/services/PhotoLibrary.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FileContent.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/TestHome.h"

namespace save_service_test {

namespace fs = std::filesystem;
using Outcome = KSAlbumSaveService::Outcome;
using Video = std::shared_ptr<KSCarCameraVideo>;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one save reported.
struct Reports {
    std::vector<float> progress;
    int keeping = 0;
    std::vector<KSAlbumSaveService::Result> results;
};

class KSAlbumSaveServiceTest : public testing_support::TestHome {
protected:
    static void SetUpTestSuite() {
        clipDir() = testing_support::makeTempDir("save-service");
        sim::SampleMediaOptions o;
        o.seconds = 2;
        clipOk() = sim::SampleMedia::writeFile(clip(), o);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(clipDir(), ec);
    }
    static std::string& clipDir() {
        static std::string d;
        return d;
    }
    static bool& clipOk() {
        static bool ok = false;
        return ok;
    }
    static std::string clip() { return clipDir() + "/clip.MP4"; }

    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(clipOk());
        ASSERT_TRUE(camera.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse(camera.connectToMapping());
        platform::PhotoLibrary::shared().setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
        KSAlbumSaveService::setFreeSpaceSourceForTesting(nullptr);
    }
    void TearDown() override {
        KSAlbumSaveService::setFreeSpaceSourceForTesting(nullptr);
        platform::HttpClient::shared().cancelAll();
        platform::PhotoLibrary::shared().waitIdle();
        camera.stop();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        TestHome::TearDown();
    }
    static KSAlbumSaveService& service() { return KSAlbumSaveService::shared(); }

    // One file on the card ("file": the real clip, else the simulator's kind of content).
    Video put(const std::string& content, std::int64_t size = 300000) {
        sim::CameraFile f;
        f.name = "2016_0504_180709_001.MP4";
        f.fpath = "A:\\CARDV\\MOVIE\\" + f.name;
        f.time = "2016/05/04 18:07:09";
        f.content = content;
        f.size = size;
        f.seed = 7;
        if (content == "file") f.source = clip();
        if (content == "photo") {
            f.name = "2016_0504_180709_001.JPG";
            f.fpath = "A:\\CARDV\\PHOTO\\" + f.name;
        }
        camera.setFiles({f});
        file = camera.state().files[0];
        nlohmann::json record = {{"NAME", file.name}, {"FPATH", file.fpath}, {"SIZE", std::to_string(file.size)},
                                 {"TIME", file.time}, {"TIMECODE", "1"}, {"ATTR", "32"}};
        return KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(record);
    }
    std::string served() const {
        std::string out;
        sim::FileContent::read(file, 0, static_cast<std::size_t>(file.size), out);
        return out;
    }
    KSAlbumSaveService::Ticket save(const Video& v, Reports& r) {
        return service().save(
            v, [&r](float p) { r.progress.push_back(p); },
            [&r](const KSAlbumSaveService::Result& result) { r.results.push_back(result); }, [&r] { ++r.keeping; });
    }
    bool pumpUntil(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(30));
    }
    // Lets late reports arrive: a second one would show up here.
    void settle() {
        pumpUntil([] { return platform::HttpClient::shared().activeCount() == 0; });
        platform::PhotoLibrary::shared().waitIdle();
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    }
    std::vector<platform::PhotoAsset> libraryAssets() {
        std::vector<platform::PhotoAsset> out;
        bool done = false;
        KSCarCameraLocalAlbumManager::shareInstance().getAllMediaDataWithAlbum(
            [&](std::vector<platform::PhotoAsset> assets, const std::optional<platform::Error>&) {
                out = std::move(assets);
                done = true;
            });
        pumpUntil([&] { return done; });
        return out;
    }
    fs::path appFolder() const { return fs::path(platform::Home::documents()) / KSAlbumSaveService::kVideoFolder; }

    sim::CameraSim camera;
    sim::CameraFile file;
};

// A video the library reads goes there; the downloaded copy waits for the caller's stop.
TEST_F(KSAlbumSaveServiceTest, ADownloadedVideoGoesIntoThePhotoLibrary) {
    Video v = put("file");
    Reports r;
    ASSERT_NE(save(v, r), 0u);
    ASSERT_TRUE(pumpUntil([&] { return !r.results.empty(); }));
    settle();
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].outcome, Outcome::SavedToLibrary);
    EXPECT_EQ(r.keeping, 1);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), 1.0f);
    auto assets = libraryAssets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(bytesOf(assets[0].filePath), bytesOf(clip()));
    EXPECT_FALSE(fs::exists(appFolder()));
    EXPECT_TRUE(service().wasSavedBefore(v));
    ASSERT_TRUE(fs::exists(v->videoSavePath()));
    service().stop(0, v);
    EXPECT_FALSE(fs::exists(v->videoSavePath()));
}

// The library refuses (a file no player reads, or a failed write): the app's folder keeps the
// camera's bytes under the camera time, beside a clip of the same second, and the local album
// hears of it once.
TEST_F(KSAlbumSaveServiceTest, AVideoTheLibraryRefusesIsKeptInTheAppFolder) {
    struct Case {
        const char* what;
        const char* content;
        bool failWrite;
    };
    const Case cases[] = {{"no player reads it", "synthetic", false}, {"the library's write fails", "file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(appFolder(), ec);
        fs::create_directories(appFolder());
        std::ofstream(appFolder() / "2016_05_04 18:07:09.MP4") << "an older clip";
        if (c.failWrite)
            platform::PhotoLibrary::shared().failNextWrite(
                {platform::PhotoLibrary::kErrorDomain, platform::PhotoLibrary::kErrorWriteFailed, "Write failed"});
        Video v = put(c.content);
        int notified = 0;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            this, KSLocalAlbumMedia::kSandBoxFileChangeNotification, [&](const platform::Notification&) { ++notified; });
        Reports r;
        save(v, r);
        ASSERT_TRUE(pumpUntil([&] { return !r.results.empty(); }));
        settle();
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_EQ(r.results.size(), 1u);
        EXPECT_EQ(r.results[0].outcome, Outcome::SavedToAppFolder);
        const fs::path kept = appFolder() / "2016_05_04 18:07:09 (2).MP4";
        EXPECT_EQ(r.results[0].keptPath, kept.string());
        EXPECT_EQ(bytesOf(kept.string()), served());
        EXPECT_EQ(bytesOf((appFolder() / "2016_05_04 18:07:09.MP4").string()), "an older clip");
        EXPECT_FALSE(fs::exists(v->videoSavePath()));
        EXPECT_EQ(notified, 1);
        EXPECT_TRUE(libraryAssets().empty());
    }
}

// Neither the library nor the app's folder (a file stands where the folder goes): not kept,
// the download stays for the caller's stop. A failed download says so and keeps nothing.
TEST_F(KSAlbumSaveServiceTest, NotKeptAndFailedDownloadsLeaveNothingBehind) {
    std::ofstream(appFolder()) << "in the way";
    Video v = put("synthetic");
    Reports r;
    save(v, r);
    ASSERT_TRUE(pumpUntil([&] { return !r.results.empty(); }));
    settle();
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].outcome, Outcome::NotKept);
    EXPECT_TRUE(fs::is_regular_file(appFolder()));
    EXPECT_TRUE(fs::exists(v->videoSavePath()));
    service().stop(0, v);
    EXPECT_FALSE(fs::exists(v->videoSavePath()));

    sim::DownloadFaults refused;
    refused.status = 404;
    camera.setDownloadFaults("*", refused);
    Reports failed;
    save(v, failed);
    ASSERT_TRUE(pumpUntil([&] { return !failed.results.empty(); }));
    settle();
    ASSERT_EQ(failed.results.size(), 1u);
    EXPECT_EQ(failed.results[0].outcome, Outcome::DownloadFailed);
    EXPECT_EQ(failed.keeping, 0);
    EXPECT_FALSE(fs::exists(v->videoSavePath()));
    EXPECT_TRUE(libraryAssets().empty());
}

// Room for the file: only a known free space smaller than a known size refuses.
TEST_F(KSAlbumSaveServiceTest, RoomForTheFile) {
    struct Case {
        std::optional<std::uint64_t> free;
        const char* size;
        bool room;
    };
    const Case cases[] = {
        {1000, "300000", false}, {300000, "300000", true}, {299999, "300000", false},
        {std::nullopt, "300000", true}, {1000, "", true}, {1000, "garbage", true}, {0, "1", false},
    };
    for (const auto& c : cases) {
        KSAlbumSaveService::setFreeSpaceSourceForTesting([c] { return c.free; });
        KSCarCameraVideo v;
        v.setVideoSize(c.size);
        EXPECT_EQ(service().hasRoomFor(v), c.room) << (c.free ? std::to_string(*c.free) : "unknown") << " / " << c.size;
    }
}

// Stopped mid-transfer: no report ever, no partial file. Forgotten while the library writes:
// no report, and the downloaded copy goes.
TEST_F(KSAlbumSaveServiceTest, AStoppedOrForgottenSaveIsSilentAndLeavesNoFile) {
    Video v = put("synthetic", 400000);
    sim::DownloadFaults stall;
    stall.stallAfter = 100000;
    stall.stallMs = std::chrono::seconds(60);
    camera.setDownloadFaults("*", stall);
    Reports r;
    const auto ticket = save(v, r);
    ASSERT_TRUE(pumpUntil([&] { return !r.progress.empty(); }));
    EXPECT_TRUE(service().isLive(ticket));
    service().stop(ticket, v);
    EXPECT_FALSE(service().isLive(ticket));
    camera.releaseDownloadStalls();
    settle();
    EXPECT_TRUE(r.results.empty());
    EXPECT_EQ(r.keeping, 0);
    EXPECT_FALSE(fs::exists(v->videoSavePath()));

    camera.setDownloadFaults("*", std::nullopt);
    Video clipVideo = put("file");
    Reports later;
    KSAlbumSaveService::Ticket second = 0;
    second = service().save(
        clipVideo, nullptr, [&](const KSAlbumSaveService::Result& result) { later.results.push_back(result); },
        // The forget runs on the main loop before the library's report can.
        [&] { platform::RunLoop::main().post([&] { service().forget(second); }); });
    ASSERT_TRUE(pumpUntil([&] { return !service().isLive(second); }));
    // The library's report, silenced, still deletes the copy.
    EXPECT_TRUE(pumpUntil([&] { return !fs::exists(clipVideo->videoSavePath()); }));
    settle();
    EXPECT_TRUE(later.results.empty());
}

// A camera photo arrives as a picture and goes into the library, after which it counts as
// saved; a file that is no picture arrives as none.
TEST_F(KSAlbumSaveServiceTest, APhotoIsReadThenWrittenIntoTheLibrary) {
    struct Case {
        const char* content;
        bool picture;
    };
    for (const Case& c : {Case{"photo", true}, Case{"synthetic", false}}) {
        SCOPED_TRACE(c.content);
        Video v = put(c.content, 120000);
        platform::PicturePtr picture;
        int reports = 0;
        bool arrived = false;
        service().downloadPicture(v, nullptr, [&](platform::PicturePtr p, bool a) {
            ++reports;
            picture = std::move(p);
            arrived = a;
        });
        ASSERT_TRUE(pumpUntil([&] { return reports > 0; }));
        settle();
        EXPECT_EQ(reports, 1);
        EXPECT_TRUE(arrived);
        EXPECT_EQ(picture != nullptr, c.picture);
        service().stop(0, v);
        if (!picture) continue;
        int saved = 0;
        service().saveImage(v, picture, [&](bool ok, const auto&, const auto& asset) {
            saved += ok && asset;
        });
        ASSERT_TRUE(pumpUntil([&] { return saved > 0; }));
        EXPECT_TRUE(service().wasSavedBefore(v));
        EXPECT_EQ(libraryAssets().size(), 1u);
    }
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
        EXPECT_EQ(KSAlbumSaveService::sandBoxFileName(v), c.expected) << c.time << " / " << c.name;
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
        auto kept = KSAlbumSaveService::keepInFolder(source.string(), folder().string(), name);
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
    auto kept = KSAlbumSaveService::keepInFolder(source.string(), folder().string(), "2016_05_20 14:03:07.MP4");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (folder() / "2016_05_20 14:03:07 (2).MP4").string());
    EXPECT_EQ(read(*kept), bytes);
    EXPECT_EQ(read(folder() / "2016_05_20 14:03:07.MP4"), "the loop clip");
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_FALSE(std::filesystem::exists(partial));

    // A source that cannot be read: nothing appears in the folder, no temporary file stays.
    auto none = KSAlbumSaveService::keepInFolder((elsewhere / "no-such-download.MP4").string(),
                                                          folder().string(), "2016_05_21 09:00:00.MP4");
    EXPECT_FALSE(none);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);
    EXPECT_FALSE(std::filesystem::exists(partial));
}

}  // namespace save_service_test
