#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "album/KSAlbumDownloadManger.h"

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

TEST_F(KSAlbumDownloadMangerTest, ForgettingTheDownloadsOfThisRunCannotFail) {
    auto& manager = KSAlbumDownloadManger::shareAlbumDownloadManager();
    manager.removeDownloadedMediaInfo();
    manager.removeDownloadedMediaInfo();
    EXPECT_TRUE(manager.downloadedMediaArr().empty());
}
