// The platform player over http against server-sim: the item is fetched by range and becomes
// ready with its whole timeline loaded; a stalled transfer reports an empty buffer at the next stall check
// and keeping up once bytes flow again; a periodic observer ticks on the main loop's clock; a
// refused address fails.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/KSPlatformMediaPlayer.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

namespace {

using platform::MediaPlayer;

class KSPlatformMediaPlayerHttpTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse("media.dashcam-cloud.example:80=127.0.0.1:" + std::to_string(server.port()));
        platform::RunLoop::main().setVirtualTime(true);
    }
    void TearDown() override {
        platform::HttpClient::shared().cancelAll();
        server.releaseStalls();
        server.stop();
        platform::NetworkMap::resetShared();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        TestHome::TearDown();
    }
    static bool pumpUntil(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(30));
    }
    static void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
    }
    sim::ServerSim server;
};

TEST_F(KSPlatformMediaPlayerHttpTest, ANetworkItemIsReadyWithItsWholeTimelineLoaded) {
    auto player = KSPlatformMediaPlayer::create("http://media.dashcam-cloud.example/static/video-1.mp4");
    std::vector<std::string> keys;
    player->addPropertyObserver([&](const std::string& key) { keys.push_back(key); });
    EXPECT_EQ(player->status(), MediaPlayer::Status::Unknown);
    ASSERT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay) << (player->error() ? player->error()->description : "");
    EXPECT_NEAR(player->duration(), 6.0, 0.2);
    ASSERT_EQ(player->loadedTimeRanges().size(), 1u);
    EXPECT_EQ(player->loadedTimeRanges()[0].start, 0);
    EXPECT_DOUBLE_EQ(player->loadedTimeRanges()[0].duration, player->duration());
    EXPECT_TRUE(player->isPlaybackLikelyToKeepUp());
    EXPECT_NE(std::find(keys.begin(), keys.end(), MediaPlayer::kLoadedTimeRangesKey), keys.end());
    bool sawRequest = false;
    for (const auto& r : server.requests())
        if (r.path == "/static/video-1.mp4" && r.host.rfind("media.dashcam-cloud.example", 0) == 0) {
            sawRequest = true;
            EXPECT_EQ(r.range, "bytes=0-") << "the item is asked for by range";
        }
    EXPECT_TRUE(sawRequest);

    // A periodic observer ticks every interval of the main loop's clock, and stops when removed.
    std::vector<double> ticks;
    auto token = player->addPeriodicTimeObserver(1.0, [&](double t) { ticks.push_back(t); });
    advance(0.9);
    EXPECT_TRUE(ticks.empty());
    advance(2.2);
    EXPECT_EQ(ticks.size(), 3u);
    player->removeObserver(token);
    advance(3);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(KSPlatformMediaPlayerHttpTest, AStalledTransferEmptiesTheBufferAndFlowingBytesKeepUpAgain) {
    server.injectFault("static/video-2.mp4", sim::ServerSim::Fault::StallAfter, 8192);
    auto player = KSPlatformMediaPlayer::create("http://media.dashcam-cloud.example/static/video-2.mp4");
    std::vector<std::string> keys;
    player->addPropertyObserver([&](const std::string& key) { keys.push_back(key); });
    ASSERT_TRUE(pumpUntil([&] { return server.stalledCount() == 1 && player->receivedBytes() == 8192; }));
    advance(1.0);  // bytes arrived during the first second
    advance(1.0);  // none in the second: the buffer is empty
    ASSERT_TRUE(player->isPlaybackBufferEmpty());
    EXPECT_FALSE(player->isPlaybackLikelyToKeepUp());
    ASSERT_EQ(keys, std::vector<std::string>{MediaPlayer::kPlaybackBufferEmptyKey});
    advance(3.0);
    EXPECT_EQ(keys.size(), 1u);  // reported once per stall
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return player->status() == MediaPlayer::Status::ReadyToPlay; }));
    EXPECT_FALSE(player->isPlaybackBufferEmpty());
    EXPECT_TRUE(player->isPlaybackLikelyToKeepUp());
    EXPECT_EQ(keys[1], MediaPlayer::kPlaybackLikelyToKeepUpKey);
}

TEST_F(KSPlatformMediaPlayerHttpTest, AMissingOrRefusedItemFails) {
    auto missing = KSPlatformMediaPlayer::create("http://media.dashcam-cloud.example/static/nothing.bin");
    ASSERT_TRUE(pumpUntil([&] { return missing->status() != MediaPlayer::Status::Unknown; }));
    EXPECT_EQ(missing->status(), MediaPlayer::Status::Failed);
    EXPECT_TRUE(missing->error());
    auto refused = KSPlatformMediaPlayer::create("http://203.0.113.9/video.mp4");
    ASSERT_TRUE(pumpUntil([&] { return refused->status() != MediaPlayer::Status::Unknown; }));
    EXPECT_EQ(refused->status(), MediaPlayer::Status::Failed);
    // Refused by the loopback guard before anything was sent, not merely unreachable.
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->domain, platform::kNetErrorDomain);
    EXPECT_EQ(refused->error()->code, platform::kNetErrorLoopbackOnly);
}

}  // namespace
