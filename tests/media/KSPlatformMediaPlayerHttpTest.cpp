// The platform player over http against server-sim: a network item is ready and plays before it
// has arrived, reporting its loaded time ranges as bytes come; a transfer that stalls empties
// the buffer while playing and keeps up again once bytes flow; a seek ahead of what arrived asks
// for its range at once and plays from there; a moov-at-end file and a stream without a length
// play; failed transfers fail the item with a clear text; a periodic observer follows the
// item's own time, not the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "media/KSPlatformMediaPlayer.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/SampleClips.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

namespace {

using platform::MediaPlayer;

// The index first, so one transfer from the start carries the whole play.
constexpr const char* kClip = "http://media.dashcam-cloud.example/static/video-1-faststart.mp4";
constexpr const char* kClipPath = "/static/video-1-faststart.mp4";

class KSPlatformMediaPlayerHttpTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse("media.dashcam-cloud.example:80=127.0.0.1:" + std::to_string(server.port()));
        platform::RunLoop::main().setVirtualTime(true);
        // The server holds a stalled answer until the test releases it; the reader's silence
        // bound would make it a cut on a machine slow to get there (it has its own test).
        platform::HttpStreamReader::Options held;
        held.readSilence = std::chrono::hours(1);
        KSPlatformMediaPlayer::setReaderOptions(held);
    }
    void TearDown() override {
        platform::HttpClient::shared().cancelAll();
        server.releaseStalls();
        server.stop();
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
    static std::int64_t clipBytes() { return std::int64_t(sim::SampleClips::faststartMp4()->size()); }
    // The first bytes of the Range requests for a path, in order.
    std::vector<std::int64_t> rangeStarts(const std::string& path) const {
        std::vector<std::int64_t> starts;
        for (const auto& r : server.requests())
            if (r.path == path && r.range.rfind("bytes=", 0) == 0) starts.push_back(std::stoll(r.range.substr(6)));
        return starts;
    }
    static std::shared_ptr<KSPlatformMediaPlayer> readyPlayer(const std::string& url) {
        auto player = KSPlatformMediaPlayer::create(url);
        EXPECT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
        EXPECT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay) << (player->error() ? player->error()->description : "");
        return player;
    }
    sim::ServerSim server;
};

TEST_F(KSPlatformMediaPlayerHttpTest, PlaysBeforeItHasArrivedAndAStallEmptiesTheBufferUntilBytesFlow) {
    // Two fifths of the clip come, then nothing until released.
    const std::int64_t sent = clipBytes() * 2 / 5;
    server.injectFault("static/video-1-faststart.mp4", sim::ServerSim::Fault::StallAfter, int(sent));
    auto player = readyPlayer(kClip);
    std::vector<std::string> keys;
    player->addPropertyObserver([&](const std::string& key) { keys.push_back(key); });
    EXPECT_NEAR(player->duration(), sim::SampleClips::kSeconds, 0.2);
    EXPECT_LT(player->receivedBytes(), clipBytes());
    EXPECT_EQ(player->expectedBytes(), clipBytes());
    EXPECT_EQ(rangeStarts(kClipPath), std::vector<std::int64_t>{0});

    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->currentFrame() != nullptr; }));
    EXPECT_LT(player->receivedBytes(), clipBytes() / 2) << "a picture before half the file arrived";
    ASSERT_FALSE(player->loadedTimeRanges().empty());
    const auto first = player->loadedTimeRanges().front();
    EXPECT_EQ(first.start, 0);
    EXPECT_LT(first.start + first.duration, player->duration() / 2);

    // Playing reaches the stall: the decoder waits for bytes it does not have.
    ASSERT_TRUE(pumpUntil([&] { return player->isPlaybackBufferEmpty(); }));
    EXPECT_FALSE(player->isPlaybackLikelyToKeepUp());
    EXPECT_NE(std::find(keys.begin(), keys.end(), MediaPlayer::kPlaybackBufferEmptyKey), keys.end());
    EXPECT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);

    bool ended = false;
    player->addEndObserver([&] { ended = true; });
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return player->isPlaybackLikelyToKeepUp(); }));
    EXPECT_FALSE(player->isPlaybackBufferEmpty());
    EXPECT_EQ(keys.back() == MediaPlayer::kPlaybackLikelyToKeepUpKey ||
                  std::find(keys.begin(), keys.end(), MediaPlayer::kPlaybackLikelyToKeepUpKey) != keys.end(),
              true);
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_EQ(player->receivedBytes(), clipBytes());
    EXPECT_EQ(rangeStarts(kClipPath), std::vector<std::int64_t>{0}) << "one transfer carried it all";
    ASSERT_EQ(player->loadedTimeRanges().size(), 1u);
    EXPECT_NEAR(player->loadedTimeRanges()[0].duration, player->duration(), 1e-9);
}

TEST_F(KSPlatformMediaPlayerHttpTest, ASeekAheadOfTheLoadedRangeAsksForItAtOnceAndPlaysFromThere) {
    const std::int64_t sent = clipBytes() / 4;
    server.injectFault("static/video-1-faststart.mp4", sim::ServerSim::Fault::StallAfter, int(sent));
    auto player = readyPlayer(kClip);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->currentFrame() != nullptr; }));
    const auto before = rangeStarts(kClipPath).size();
    const auto frame = player->currentFrame();
    player->seek(4.5);
    // A new Range request past what arrived, while the first transfer still stalls.
    ASSERT_TRUE(pumpUntil([&] { return rangeStarts(kClipPath).size() > before; }));
    const auto starts = rangeStarts(kClipPath);
    EXPECT_GT(starts.back(), sent);
    EXPECT_LT(starts.back(), clipBytes());
    // Playing goes on from there: the position moves past the seek and a range holds it.
    ASSERT_TRUE(pumpUntil([&] { return player->currentFrame() != frame && player->currentTime() > 4.6; }));
    bool holds = false;
    for (const auto& r : player->loadedTimeRanges())
        if (r.start <= 4.5 && 4.5 <= r.start + r.duration) holds = true;
    EXPECT_TRUE(holds);
    EXPECT_GT(player->loadedTimeRanges().size(), 1u) << "the head and the part after the seek";
}

TEST_F(KSPlatformMediaPlayerHttpTest, AMoovAtEndFileAndAStreamWithoutALengthBothPlay) {
    // The first answer holds after a quarter of the file, so the index at the end is asked for
    // before the transfer gets there however slowly this machine opens the file.
    server.injectFault("static/video-2.mp4", sim::ServerSim::Fault::StallAfter,
                       int(sim::SampleClips::mp4()->size() / 4), 1);
    for (std::string path : {"/static/video-2.mp4", "/static/video-3.ts"}) {
        SCOPED_TRACE(path);
        auto player = readyPlayer("http://media.dashcam-cloud.example" + path);
        bool ended = false;
        player->addEndObserver([&] { ended = true; });
        player->play();
        ASSERT_TRUE(pumpUntil([&] { return player->currentFrame() != nullptr; }));
        ASSERT_TRUE(pumpUntil([&] { return ended; }));
        EXPECT_FALSE(player->error());
    }
    // The index at the end was read by one Range request for the tail.
    const auto starts = rangeStarts("/static/video-2.mp4");
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_GT(starts[1], std::int64_t(sim::SampleClips::mp4()->size()) / 2);
}

TEST_F(KSPlatformMediaPlayerHttpTest, AFailedTransferFailsTheItemWithAClearText) {
    struct Case {
        const char* name;
        std::string url;
        sim::ServerSim::Fault fault;
        int code;
        const char* text;
        // The reader's options, when the case has its own; the item then fails within its bounds.
        std::optional<platform::HttpStreamReader::Options> reader = std::nullopt;
    };
    // The reader's bounds scaled down as the clip is (by default 64 KiB blocks, a 32 MiB cache,
    // 64 MiB with nothing to play), its tries without waits.
    platform::HttpStreamReader::Options small;
    small.blockBytes = 4 * 1024;
    small.cacheBytes = 64 * 1024;
    small.mostReadWithoutProgress = 2 * small.cacheBytes;
    small.retryWaits = {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    const std::vector<Case> cases = {
        {"short of its length", "http://media.dashcam-cloud.example/static/video-4.mp4", sim::ServerSim::Fault::Truncate, 0,
         "The server ended the video after"},
        {"an error status", "http://media.dashcam-cloud.example/static/video-5.mp4", sim::ServerSim::Fault::HttpStatus, 500,
         "The server answered 500"},
        {"no such file", "http://media.dashcam-cloud.example/static/video-6.mp4", sim::ServerSim::Fault::HttpStatus, 404,
         "The server answered 404"},
        {"outside loopback", "http://203.0.113.9/video.mp4", sim::ServerSim::Fault::None, 0, "only loopback"},
        {"ignores Range, each answer cut a block past the byte asked for",
         "http://media.dashcam-cloud.example/static/video-7-faststart.mp4", sim::ServerSim::Fault::IgnoreRangeCut,
         int(small.blockBytes), "thrown away before the bytes asked for", small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault != sim::ServerSim::Fault::None) server.injectFault(c.url.substr(c.url.find("static/")), c.fault, c.code);
        if (c.reader) KSPlatformMediaPlayer::setReaderOptions(*c.reader);
        auto player = KSPlatformMediaPlayer::create(c.url);
        // Failed at its open, or, played, once playing needs bytes that will not come.
        ASSERT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
        if (player->status() == MediaPlayer::Status::ReadyToPlay) player->play();
        ASSERT_TRUE(pumpUntil([&] { return player->status() == MediaPlayer::Status::Failed; }))
            << "playing " << player->isPlaying() << " at " << player->currentTime() << " of " << player->duration()
            << " s, stalled " << player->isStalled() << ", " << player->receivedBytes() << " bytes, waiting "
            << player->isWaitingForBytes() << ", transferring " << player->isTransferring();
        ASSERT_TRUE(player->error());
        EXPECT_NE(player->error()->description.find(c.text), std::string::npos) << player->error()->description;
        if (c.reader) {
            EXPECT_LE(player->receivedBytes(),
                      c.reader->mostReadWithoutProgress + c.reader->cacheBytes + 2 * c.reader->blockBytes);
        }
    }
}

TEST_F(KSPlatformMediaPlayerHttpTest, APeriodicObserverFollowsTheItemsTimeNotTheClock) {
    // Two fifths of the clip come, then nothing until released: playing stalls there.
    server.injectFault("static/video-1-faststart.mp4", sim::ServerSim::Fault::StallAfter, int(clipBytes() * 2 / 5));
    auto player = readyPlayer(kClip);
    std::vector<double> ticks;
    auto token = player->addPeriodicTimeObserver(1.0, [&](double t) { ticks.push_back(t); });
    // Not playing: the time stands, and nothing is called however long the clock runs.
    advance(3.5);
    EXPECT_TRUE(ticks.empty());
    // A seek jumps the time: one call, with the target.
    player->seek(0.5);
    advance(0.2);
    ASSERT_EQ(ticks, std::vector<double>{0.5});
    advance(3);
    EXPECT_EQ(ticks.size(), 1u);

    // Playing (the engine's time is real): a call as it starts, then one each time the
    // picture's time passes a whole second.
    auto& loop = platform::RunLoop::main();
    loop.setVirtualTime(false);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->isStalled(); }));
    ASSERT_GE(ticks.size(), 3u) << "the start, and a second passed before the stall";
    for (std::size_t i = 2; i < ticks.size(); ++i)
        EXPECT_GT(std::floor(ticks[i]), std::floor(ticks[i - 1])) << "a call without a second passed";
    // The stall holds the time: no call, however long it lasts.
    const std::size_t atStall = ticks.size();
    const double heldAt = player->currentTime();
    loop.setVirtualTime(true);
    advance(3);
    EXPECT_EQ(ticks.size(), atStall);
    // Released: a call as playing goes on (the stall's end, at the time it held, give or take a
    // picture the engine showed meanwhile), then the calls come again as seconds pass.
    loop.setVirtualTime(false);
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return ticks.size() > atStall + 1; }));
    EXPECT_LT(ticks[atStall] - heldAt, 0.3) << "the stall's end calls the observer";
    EXPECT_GT(std::floor(ticks.back()), std::floor(ticks[atStall - 1]));

    // Pausing is a call; paused, the time stands again.
    const std::size_t playing = ticks.size();
    player->pause();
    player->waitForEngine();
    loop.setVirtualTime(true);
    advance(0.2);
    const std::size_t paused = ticks.size();
    EXPECT_GT(paused, playing);
    advance(3);
    EXPECT_EQ(ticks.size(), paused);
    // Removed, the observer hears no more.
    player->removeObserver(token);
    player->seek(1);
    advance(1);
    EXPECT_EQ(ticks.size(), paused);
}

}  // namespace
