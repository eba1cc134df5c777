#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/KSFileUtil.h"
#include "support/TestHome.h"

namespace {

class KSAlbumDownloadMangerTest : public ::testing::Test {
protected:
    void SetUp() override { KSAlbumDownloadManger::resetShared(); }
    void TearDown() override { KSAlbumDownloadManger::resetShared(); }
};

}  // namespace

TEST_F(KSAlbumDownloadMangerTest, OneManagerWhateverTheThreadThatAsksFirst) {
    std::vector<KSAlbumDownloadManger*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &KSAlbumDownloadManger::shareAlbumDownloadManager(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<KSAlbumDownloadManger*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], &KSAlbumDownloadManger::shareAlbumDownloadManager());
    EXPECT_TRUE(seen[0]->downloadedMediaArr().empty());
}

TEST_F(KSAlbumDownloadMangerTest, ForgettingTheDownloadsOfThisRunEmptiesTheList) {
    auto& manager = KSAlbumDownloadManger::shareAlbumDownloadManager();
    auto video = [](const char* path) {
        auto v = std::make_shared<KSCarCameraVideo>();
        v->setOriginalPath(path);
        return v;
    };
    manager.addDownloadedMedia(video("A:\\CARDV\\MOVIE\\2024_0101_000001_001.MP4"));
    // Filled from another thread too: the list is thread-safe.
    std::thread([&] { manager.addDownloadedMedia(video("A:\\CARDV\\PHOTO\\2024_0101_000002_002.JPG")); }).join();
    ASSERT_EQ(manager.downloadedMediaArr().size(), 2u);
    ASSERT_TRUE(manager.checkMediaFileIsDownloaded(video("A:\\CARDV\\MOVIE\\2024_0101_000001_001.MP4")));

    manager.removeDownloadedMediaInfo();
    EXPECT_TRUE(manager.downloadedMediaArr().empty());
    EXPECT_FALSE(manager.checkMediaFileIsDownloaded(video("A:\\CARDV\\MOVIE\\2024_0101_000001_001.MP4")));
    // Again on an empty list: nothing to forget, nothing breaks.
    manager.removeDownloadedMediaInfo();
    EXPECT_TRUE(manager.downloadedMediaArr().empty());
}

namespace {

class KSAlbumStalePartialFilesTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        KSAlbumDownloadManger::resetShared();
    }
    void TearDown() override {
        KSAlbumDownloadManger::resetShared();
        TestHome::TearDown();
    }
};

}  // namespace

// Downloads used to be named by the file's NAME and are now named by its camera path: an old
// partial file is never resumed, so it goes once the camera's list shows it is shorter than the
// file it was. A whole file stays (finished downloads stay in that folder and may be the
// phone's only copy), and so does anything the list cannot tell about.
TEST_F(KSAlbumStalePartialFilesTest, OnlyOldStyleFilesShorterThanTheCameraListsGo) {
    struct Entry {
        std::string name;
        std::int64_t bytes;               // on disk
        std::vector<std::string> listed;  // the SIZE of each camera file of that NAME
        bool kept;
        bool folder = false;
    };
    const std::string movie = KSCarCameraVideo::localFileNameForCameraPath("A:\\CARDV\\MOVIE\\2024_0101_000001_001.MP4");
    const std::string photo = KSCarCameraVideo::localFileNameForCameraPath("/CARDV/PHOTO/2024_0101_000002_002.JPG");
    const std::string longPath =
        KSCarCameraVideo::localFileNameForCameraPath("A:\\CARDV\\" + std::string(300, 'x') + ".MP4");
    const std::string finished = "2024_0101_000003_003.MP4";  // this run's, under an old-style name
    const std::string running = "2024_0101_000004_004.MP4";
    const std::vector<Entry> entries = {
        {"2024_0101_000005_005.MP4", 13, {"80000"}, false},   // an earlier version's partial video
        {"2024_0101_000006_006.JPG", 13, {"60000"}, false},   // and photo
        {"2024_0101_000014_014.MP4", 0, {"80000"}, false},    // nothing of it arrived
        {"a%20b.MP4", 13, {"80000"}, false},                  // a NAME with an escape of its own, no separator
        {"2024_0101_000007_007.MP4", 600, {"600"}, true},     // whole: a finished download
        {"2024_0101_000008_008.JPG", 700, {"600"}, true},     // longer than listed: no part of that file
        {"2024_0101_000009_009.MP4", 13, {}, true},           // not on the card: nothing says it is partial
        {"2024_0101_000010_010.MP4", 13, {"unknown"}, true},  // listed without a size
        // One NAME in two folders: longer than one of them may be another file of that NAME;
        // shorter than both is a part of either.
        {"2024_0101_000011_011.MP4", 300, {"200", "900"}, true},
        {"2024_0101_000012_012.MP4", 100, {"200", "900"}, false},
        {movie, 13, {"80000"}, true},  // named by the camera path: a start continues it
        {photo, 13, {}, true},
        {longPath, 13, {}, true},
        {finished, 13, {"80000"}, true},
        {running, 13, {"80000"}, true},
        {"old folder", 0, {"80000"}, true, true},  // not a download
    };
    const std::filesystem::path folder = KSFileUtil::getFilePath(KSAlbumFileManger::kDownloadFolder);
    std::vector<KSAlbumDownloadManger::Video> listed;
    for (const auto& e : entries) {
        if (e.folder) {
            std::filesystem::create_directories(folder / e.name / "inside.MP4");
        } else {
            std::ofstream(folder / e.name) << std::string(static_cast<std::size_t>(e.bytes), 'x');
        }
        for (const auto& size : e.listed) {
            auto v = std::make_shared<KSCarCameraVideo>();
            v->setVideoName(e.name);
            v->setVideoSize(size);
            listed.push_back(v);
        }
    }
    auto& manager = KSAlbumDownloadManger::shareAlbumDownloadManager();
    auto record = [&](const std::string& file) {
        auto v = std::make_shared<KSCarCameraVideo>();
        v->setVideoSavePath((folder / file).string());
        return v;
    };
    manager.addDownloadedMedia(record(finished));
    manager.pauseDownload();
    manager.startDownloadWithObject(record(running));  // no address: it fails, its record stays current

    EXPECT_EQ(manager.removeStalePartialFiles({}), 0u) << "no list, nothing known";
    EXPECT_EQ(manager.removeStalePartialFiles(listed), 5u);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(std::filesystem::exists(folder / e.name), e.kept);
    }
    EXPECT_EQ(manager.removeStalePartialFiles(listed), 0u) << "a second list finds nothing more";
}
