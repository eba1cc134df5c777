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

// Downloads used to be named by the file's NAME and are now named by its camera path: the old
// partial files are never resumed, so the album's start removes them, and only them.
TEST_F(KSAlbumStalePartialFilesTest, TheAlbumsStartRemovesOnlyFilesNothingWillResume) {
    struct Entry {
        const char* name;
        bool kept;
        bool folder = false;
    };
    const std::string movie = KSCarCameraVideo::localFileNameForCameraPath("A:\\CARDV\\MOVIE\\2024_0101_000001_001.MP4");
    const std::string photo = KSCarCameraVideo::localFileNameForCameraPath("/CARDV/PHOTO/2024_0101_000002_002.JPG");
    const std::string longPath = KSCarCameraVideo::localFileNameForCameraPath("A:\\CARDV\\" + std::string(300, 'x') + ".MP4");
    const std::string finished = "2024_0101_000003_003.MP4";  // this run's, under an old-style name
    const std::string running = "2024_0101_000004_004.MP4";
    const Entry entries[] = {
        {"2024_0101_000005_005.MP4", false},  // an earlier version's partial video
        {"2024_0101_000006_006.JPG", false},  // and photo
        {"a%20b.MP4", false},                 // a NAME with an escape of its own, but no separator
        {movie.c_str(), true},                // named by the camera path: a start continues it
        {photo.c_str(), true},
        {longPath.c_str(), true},
        {finished.c_str(), true},
        {running.c_str(), true},
        {"old folder", true, true},           // not a download
    };
    const std::filesystem::path folder = KSFileUtil::getFilePath(KSAlbumFileManger::kDownloadFolder);
    for (const auto& e : entries) {
        if (e.folder) {
            std::filesystem::create_directories(folder / e.name / "inside.MP4");
        } else {
            std::ofstream(folder / e.name) << "partial bytes";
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

    EXPECT_EQ(manager.removeStalePartialFiles(), 3u);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(std::filesystem::exists(folder / e.name), e.kept);
    }
    EXPECT_EQ(manager.removeStalePartialFiles(), 0u) << "a second start finds nothing more";
}
