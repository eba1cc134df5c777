#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSCarCameraVideo.h"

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
