// The platform player on a clip with each picture's number burnt in, from a file and over http
// alike: pause holds the picture and the time and play goes on from the same picture; a paused
// item seeked to its end reports the end once played and then plays again; a paused seek shows
// the target's picture (the last one for the very end); after a seek no
// time lies before the target; below the clip's bit rate playing stalls with the buffer empty
// and the time held, then plays on, and well above it nothing stalls after the first picture;
// a transfer cut for good stops playing where the data ends, with no end report; a clip well over
// the reader's cache keeps the range at the playing time and keeps up to its end; forward seeks on
// a server that ignores Range, each throwing away all before its target, play to the end however
// much they throw away in all; a seek refused while another is on its way to the engine leaves
// the time to the later one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "media/KSMediaPlayer.h"
#include "media/KSPlatformMediaPlayer.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/ServerSim.h"
#include "support/NumberedPictures.h"
#include "support/TestHome.h"

namespace {

using platform::MediaPlayer;

constexpr int kFps = 25;
constexpr double kSeconds = 8.0;
constexpr const char* kClipUrl = "http://media.dashcam-cloud.example/static/clip.mp4";

// The clip: the index first, a key frame a second, the picture's number in its corner.
const std::string& counterClip() {
    static const std::string path =
        media_test::sampleFile("counter-clip.mp4", testing_support::numberedClipOptions(kSeconds));
    return path;
}

// The number in the picture the player shows; -1 without one.
int pictureNumber(const MediaPlayer& player) {
    const auto image = player.currentFrame();
    return image ? testing_support::pictureNumber(*image) : -1;
}

struct Source {
    const char* name;
    bool http;
};

class KSPlatformMediaPlayerPauseTest : public testing_support::TestHome, public testing::WithParamInterface<Source> {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_FALSE(counterClip().empty());
        ASSERT_TRUE(server.setClipFile(counterClip()));
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        platform::NetworkMap::shared().clear();
        platform::NetworkMap::shared().parse("media.dashcam-cloud.example:80=127.0.0.1:" + std::to_string(server.port()));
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
    static bool pumpUntil(const std::function<bool()>& pred, double seconds = 30) {
        return media_test::waitFor(pred, seconds);
    }
    // Lets the main loop run for a while; for what must not happen meanwhile.
    static void pumpFor(double seconds) { media_test::waitFor([] { return false; }, seconds); }
    static std::int64_t clipBytes() { return std::int64_t(std::filesystem::file_size(counterClip())); }
    // The first bytes of the clip's Range requests, in order.
    std::vector<std::int64_t> rangeStarts() const {
        std::vector<std::int64_t> starts;
        for (const auto& r : server.requests())
            if (r.path == "/static/clip.mp4" && r.range.rfind("bytes=", 0) == 0)
                starts.push_back(std::stoll(r.range.substr(6)));
        return starts;
    }
    std::shared_ptr<KSPlatformMediaPlayer> readyPlayer(bool http) {
        auto player = KSPlatformMediaPlayer::create(http ? std::string(kClipUrl) : "file://" + counterClip());
        EXPECT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
        EXPECT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay) << (player->error() ? player->error()->description : "");
        return player;
    }
    sim::ServerSim server;
};

TEST_P(KSPlatformMediaPlayerPauseTest, PauseHoldsThePictureAndTheTimeAndPlayGoesOnFromThatPicture) {
    auto player = readyPlayer(GetParam().http);
    EXPECT_NEAR(player->duration(), kSeconds, 0.1);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 30; }));
    player->pause();
    player->waitForEngine();
    const int held = pictureNumber(*player);
    const double time = player->currentTime();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(time, double(held) / kFps, 0.3) << "the time is the picture's";
    pumpFor(1.0);  // a player that plays on shows 25 new pictures meanwhile
    EXPECT_EQ(pictureNumber(*player), held);
    EXPECT_EQ(player->currentTime(), time);

    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) != held; }));
    const int next = pictureNumber(*player);
    EXPECT_GT(next, held) << "not from the start";
    EXPECT_LE(next, held + 5) << "from the same picture, not from where it would have got to";
    EXPECT_GE(player->currentTime(), time);
}

TEST_P(KSPlatformMediaPlayerPauseTest, APausedItemSeekedToItsEndReportsTheEndOnceItPlaysAndThenPlaysAgain) {
    auto player = readyPlayer(GetParam().http);
    int ends = 0;
    player->addEndObserver([&] { ++ends; });
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 10; }));
    player->pause();
    player->seek(player->duration());
    player->waitForEngine();
    pumpFor(0.5);
    EXPECT_EQ(ends, 0) << "paused: no end yet";
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());

    // Played again: from the start, and to the end again.
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 0 && pictureNumber(*player) < 2 * kFps; }));
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 2 * kFps; }));
    EXPECT_EQ(ends, 1);
}

TEST_P(KSPlatformMediaPlayerPauseTest, APausedSeekShowsTheTargetsPictureAndTheLastOneForTheEnd) {
    auto player = readyPlayer(GetParam().http);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 10; }));
    player->pause();
    player->waitForEngine();  // held: no picture comes now but a seek's
    const int lastPicture = int(kSeconds * kFps) - 1;
    struct Case {
        const char* name;
        double target;
        int picture;
    };
    // Each target's picture differs from the one before, so a seek that shows nothing new shows.
    const Case cases[] = {
        {"the middle", kSeconds / 2, int(kSeconds / 2 * kFps)},
        {"the very end", player->duration(), lastPicture},
        {"between key frames", 1.48, 37},
        {"after the last picture's start", kSeconds - 0.02, lastPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = pictureNumber(*player);
        player->seek(c.target);
        player->waitForEngine();
        EXPECT_TRUE(pumpUntil([&] { return pictureNumber(*player) != before; }, 10));
        // The one picture of the seek, and no other after it.
        pumpFor(0.3);
        EXPECT_EQ(pictureNumber(*player), c.picture) << "for " << c.target << " s";
        EXPECT_EQ(player->currentTime(), c.target);
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST_P(KSPlatformMediaPlayerPauseTest, AfterASeekNoTimeLiesBeforeTheTargetNorCarriesTheOldPosition) {
    auto player = readyPlayer(GetParam().http);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->currentTime() > 5.5; }));
    // Back, forward between key frames, back again: each time sampled on every turn of the loop.
    for (double target : {1.3, 4.6, 0.5}) {
        SCOPED_TRACE(target);
        player->seek(target);
        const auto start = std::chrono::steady_clock::now();
        double least = 1e9, most = 0;
        int firstPicture = -1;
        ASSERT_TRUE(pumpUntil([&] {
            const double t = player->currentTime();
            const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            least = std::min(least, t);
            most = std::max(most, t - since);
            const int n = pictureNumber(*player);
            if (firstPicture < 0 && n >= 0 && std::abs(n / double(kFps) - target) < 1.0) firstPicture = n;
            return t > target + 0.8;
        }));
        EXPECT_GE(least, target - 1e-6);
        EXPECT_LE(most, target + 0.3) << "a report of the old position";
        EXPECT_GE(firstPicture, int(target * kFps) - 1) << "the key frame before the target is not shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, KSPlatformMediaPlayerPauseTest,
                         testing::Values(Source{"file", false}, Source{"http", true}),
                         [](const testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

using KSPlatformMediaPlayerStallTest = KSPlatformMediaPlayerPauseTest;

TEST_F(KSPlatformMediaPlayerStallTest, ARefusalWhileASeekIsOnItsWayLeavesTheTimeToThatSeek) {
    // The engine refuses a seek and goes back while the next seek is still on its way to it (here
    // behind the open, whose answer the server holds): the time is the later seek's target, and
    // stays so once that seek has been made. Taken from the engine at the refusal, it would be
    // where the engine stood then (nowhere yet), and stay there.
    server.injectFault("static/clip.mp4", sim::ServerSim::Fault::Late, 0, 1);
    auto player = KSPlatformMediaPlayer::create(kClipUrl);
    ASSERT_TRUE(pumpUntil([&] { return server.stalledCount() == 1; }));
    constexpr double kTarget = 5;
    player->seek(kTarget);
    // The engine's report as it comes on the main loop (which of its players sends it is no matter).
    const auto engine = KSMediaPlayer::initWithRenderView(nullptr);
    player->playerSeekRefused(*engine, 1.0);
    EXPECT_EQ(player->currentTime(), kTarget) << "the seek on its way decides the time";
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }));
    ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay);
    player->waitForEngine();
    pumpFor(0.2);  // the seek's report, posted to the main loop
    EXPECT_EQ(player->currentTime(), kTarget) << "once the seek was made";
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= int(kTarget * kFps); }));
    EXPECT_LT(pictureNumber(*player), int(kTarget * kFps) + kFps) << "playing goes on from the target";
}

TEST_F(KSPlatformMediaPlayerStallTest, WhenTheDataRunsOutPlayingStallsWithTheTimeHeldAndWellAboveTheBitRateItNeverStalls) {
    const double bytesPerSecond = double(clipBytes()) / kSeconds;
    // The data running out is made by the server holding the rest of its answer (a link below the
    // bit rate stalls the same way, but when depends on how fast this machine decodes).
    struct Case {
        const char* name;
        sim::ServerSim::Fault fault;
        int code;
        bool stalls;
    };
    for (const Case c : {Case{"a third, then held", sim::ServerSim::Fault::StallAfter, int(clipBytes() / 3), true},
                         Case{"four times the bit rate", sim::ServerSim::Fault::Throttle, int(bytesPerSecond * 4), false}}) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.injectFault("static/clip.mp4", c.fault, c.code);
        auto player = readyPlayer(true);
        int emptyReports = 0;
        bool ended = false;
        player->addPropertyObserver([&](const std::string& key) {
            if (key == MediaPlayer::kPlaybackBufferEmptyKey) ++emptyReports;
        });
        player->addEndObserver([&] { ended = true; });
        player->play();
        ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 0; }));
        const int emptyBefore = emptyReports;
        if (c.stalls) {
            ASSERT_TRUE(pumpUntil([&] { return player->isPlaybackBufferEmpty(); }));
            EXPECT_EQ(emptyReports, emptyBefore + 1);
            const double held = player->currentTime();
            const int picture = pictureNumber(*player);
            EXPECT_NEAR(held, double(picture) / kFps, 0.3) << "the time stays with the picture";
            // While it stays stalled, the time and the picture do not move.
            pumpFor(0.3);
            ASSERT_TRUE(player->isPlaybackBufferEmpty());
            EXPECT_EQ(player->currentTime(), held);
            EXPECT_EQ(pictureNumber(*player), picture);
            // Playing goes on once the rest comes.
            server.releaseStalls();
            ASSERT_TRUE(pumpUntil([&] { return !player->isPlaybackBufferEmpty() && pictureNumber(*player) > picture; }));
            EXPECT_GT(player->currentTime(), held);
        } else {
            ASSERT_TRUE(pumpUntil([&] { return ended; }));
            EXPECT_EQ(emptyReports, emptyBefore) << "no stall after the first picture";
        }
        platform::HttpClient::shared().cancelAll();
    }
}

TEST_F(KSPlatformMediaPlayerStallTest, PastTheCacheBoundTheRangeAtThePlayingTimeStaysAndPlayingKeepsUpToTheEnd) {
    // A clip three times the cache, served at full speed. The cache holds 4 s of it: more than
    // twice what the engine reads ahead of the picture (under a second), while the eighth kept
    // behind the reading position holds less than that read-ahead, so only a cache that keeps
    // the playing position keeps the range the picture plays from.
    constexpr double kLongSeconds = 12;
    const std::string clip =
        media_test::sampleFile("counter-clip-12s.mp4", testing_support::numberedClipOptions(kLongSeconds));
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(server.setClipFile(clip));
    const auto bytes = std::int64_t(std::filesystem::file_size(clip));
    platform::HttpStreamReader::Options options;
    options.blockBytes = 8 * 1024;
    options.cacheBytes = std::int64_t(double(bytes) * 4 / kLongSeconds) / options.blockBytes * options.blockBytes;
    KSPlatformMediaPlayer::setReaderOptions(options);
    const double cacheSeconds = kLongSeconds * double(options.cacheBytes) / double(bytes);

    auto player = readyPlayer(true);
    bool ended = false;
    player->addEndObserver([&] { ended = true; });
    player->play();
    // Past the bound: the head has left the cache.
    ASSERT_TRUE(pumpUntil([&] {
        const auto ranges = player->loadedTimeRanges();
        return player->currentTime() > cacheSeconds + 1 && !ranges.empty() && ranges.front().start > 0;
    }));
    // From there to the end, on every turn of the loop: the first range holds the playing time
    // and playing is likely to keep up.
    double lostRangeAt = -1, lostKeepUpAt = -1;
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (ended) return true;
            const double now = player->currentTime();
            const auto ranges = player->loadedTimeRanges();
            const bool holds = !ranges.empty() && ranges.front().start <= now + 1e-6 &&
                               now <= ranges.front().start + ranges.front().duration + 1e-6;
            if (!holds && lostRangeAt < 0) lostRangeAt = now;
            if (!player->isPlaybackLikelyToKeepUp() && lostKeepUpAt < 0) lostKeepUpAt = now;
            return false;
        },
        60));
    EXPECT_EQ(lostRangeAt, -1) << "the range at the playing time left the cache";
    EXPECT_EQ(lostKeepUpAt, -1) << "not likely to keep up";
    EXPECT_GE(pictureNumber(*player), int(kLongSeconds * kFps) - 5) << "played to the end";
    EXPECT_EQ(player->receivedBytes(), bytes) << "nothing evicted had to come again";
    int asked = 0;
    for (const auto& r : server.requests())
        if (r.path == "/static/clip.mp4") ++asked;
    EXPECT_EQ(asked, 1) << "one transfer carried it all";
}

TEST_F(KSPlatformMediaPlayerStallTest, SixForwardSeeksOnAServerThatIgnoresRangePlayTheClipToItsEnd) {
    // Every answer starts at the file's start whatever Range asked, and holds half a second of
    // the clip past the byte asked for: each seek (to a key frame two seconds past the one before,
    // too far for the library to read its way there) asks anew, and all before its target is
    // thrown away. Scaled down as the clip is, the bound of bytes with nothing to play in them is
    // twice the clip: each seek throws away less, the six together more. The clip has no sound,
    // so the bytes of a time are its picture's alone.
    constexpr double kLongSeconds = 14;
    auto silent = testing_support::numberedClipOptions(kLongSeconds);
    silent.audio = false;
    const std::string clip = media_test::sampleFile("counter-clip-14s-silent.mp4", silent);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(server.setClipFile(clip));
    const auto bytes = std::int64_t(std::filesystem::file_size(clip));
    platform::HttpStreamReader::Options options;
    options.readSilence = std::chrono::hours(1);  // the answers are held until the test lets them go
    options.blockBytes = 4 * 1024;
    options.mostReadWithoutProgress = 2 * bytes;
    KSPlatformMediaPlayer::setReaderOptions(options);
    server.injectFault("static/clip.mp4", sim::ServerSim::Fault::IgnoreRange, 0, -1,
                       std::size_t(double(bytes) * 0.5 / kLongSeconds));

    auto player = readyPlayer(true);
    bool ended = false;
    player->addEndObserver([&] { ended = true; });
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 5; }));
    player->pause();
    player->waitForEngine();
    std::int64_t thrownAway = 0;
    for (const double target : {2, 4, 6, 8, 10, 12}) {
        SCOPED_TRACE(target);
        const auto asked = rangeStarts().size();
        player->seek(target);
        player->waitForEngine();
        // The target's picture shows: its bytes were read and came out as something to play.
        ASSERT_TRUE(pumpUntil([&] {
            return pictureNumber(*player) == int(target * kFps) || player->status() == MediaPlayer::Status::Failed;
        }));
        ASSERT_EQ(player->status(), MediaPlayer::Status::ReadyToPlay) << player->error()->description;
        const auto starts = rangeStarts();
        ASSERT_GT(starts.size(), asked) << "asked anew";
        thrownAway += starts.back();
    }
    EXPECT_GT(thrownAway, options.mostReadWithoutProgress) << "the bytes thrown away in all";
    server.releaseStalls();
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return ended || player->status() == MediaPlayer::Status::Failed; }));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(player->error()) << player->error()->description;
    EXPECT_GE(pictureNumber(*player), int(kLongSeconds * kFps) - 5) << "played to the end";
}

TEST_F(KSPlatformMediaPlayerStallTest, ATransferCutForGoodStopsWhereTheDataEndsWithoutAnEndAndReopeningPlays) {
    // Half the clip comes; then the server goes away for good, mid-answer.
    server.injectFault("static/clip.mp4", sim::ServerSim::Fault::StallAfter, int(clipBytes() / 2), 1);
    auto player = readyPlayer(true);
    bool ended = false;
    player->addEndObserver([&] { ended = true; });
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return pictureNumber(*player) >= 0; }));
    server.stop();
    ASSERT_TRUE(pumpUntil([&] { return player->status() == MediaPlayer::Status::Failed; }, 60));
    ASSERT_TRUE(player->error());
    ASSERT_TRUE(pumpUntil([&] { return !player->isPlaying(); }, 60));
    EXPECT_FALSE(ended);
    const int last = pictureNumber(*player);
    EXPECT_GT(last, 0) << "what came was played";
    EXPECT_LT(last, int(kSeconds * kFps * 0.75));
    EXPECT_LT(player->currentTime(), player->duration() - 1) << "the time stays where the data ended";
    EXPECT_NEAR(player->currentTime(), double(last) / kFps, 0.1);

    // The screen opened again, the server back: it plays to its end.
    ASSERT_TRUE(server.start());
    platform::NetworkMap::shared().clear();
    platform::NetworkMap::shared().parse("media.dashcam-cloud.example:80=127.0.0.1:" + std::to_string(server.port()));
    auto again = readyPlayer(true);
    again->addEndObserver([&] { ended = true; });
    again->play();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
}

}  // namespace
