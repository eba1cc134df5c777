// A square video from a hostile server, end to end: the app started as the executable starts
// it, the video opened from the latest page and played by the platform player from server-sim,
// each picture's number burnt in. A server that sends the whole clip in its first answer and then
// filler without end (no length), and answers a Range request from the file's start, plays the
// clip to its end with nothing failed, though the player asks for the clip's tail while that
// first answer is still on its way (the answer holds there, as a slow link would make it) and,
// not knowing where the file ends, looks for more of it in the filler. One that announces a
// length far past the clip it sends, and answers every try with the same clip from its start,
// plays it to its last picture and ends as any clip ends, also when the player's look past the
// clip comes before the first answer has brought it all. Where such a server cannot reach (the
// clip longer than the player's cache), a drag there is refused: no end, nothing lost, playing
// goes on where it was and the transfer under way goes on, to the clip's end.
#include "SquareVideoDragFixture.h"

namespace square_tests {
namespace {

using SquareVideoServerFaultsTest = SquareVideoFixture;
// The drags, a suite of their own (each suite is one test process, with its own time limit).
class SquareVideoRefusedSeekTest : public SquareVideoDragFixture {};

TEST_F(SquareVideoServerFaultsTest, AClipSentWholeThenFillerWithRangeIgnoredPlaysToItsEnd) {
    using Fault = sim::ServerSim::Fault;
    struct Case {
        const char* name;
        Fault later;  // the answer to every request after the first
    };
    const std::int64_t bytes = serveNumberedClip(8);
    for (const Case c : {Case{"each answer the clip then filler", Fault::Endless},
                         Case{"then the whole clip for each Range", Fault::IgnoreRange}}) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.clearRecords();
        server.injectFault("static/clip.mp4", Fault::Endless, 0, 1, std::size_t(bytes / 4));
        server.injectFault("static/clip.mp4", c.later);
        ASSERT_TRUE(openClip());
        // On every turn of the main loop until the last picture: the item neither fails nor
        // stops answering its buttons.
        const int last = 8 * kPicturesASecond - 1;
        int highest = -1, failedTurns = 0, notReadyAfterPlaying = 0;
        bool played = false;
        const bool done = pumpUntil(
            [&] {
                highest = std::max(highest, number());
                if (item->status() == platform::MediaPlayer::Status::Failed) ++failedTurns;
                played = played || screen->playerStatus() == StreamScreen::kStatusPlaying;
                if (played && screen->playerStatus() == StreamScreen::kStatusNotReady) ++notReadyAfterPlaying;
                return highest >= last;
            },
            kPlaying);
        EXPECT_TRUE(done) << "picture " << number() << " at most " << highest;
        EXPECT_EQ(failedTurns, 0) << (item->error() ? item->error()->description : "");
        EXPECT_EQ(notReadyAfterPlaying, 0);
        EXPECT_FALSE(item->error());
        // The tail was asked for (the block that holds the clip's end), before the first answer
        // got there.
        const std::int64_t block = platform::HttpStreamReader::Options{}.blockBytes;
        const std::int64_t tail = bytes / block * block;
        bool tailAsked = false;
        for (const auto& r : server.requests())
            tailAsked |= r.path == "/static/clip.mp4" && r.range == "bytes=" + std::to_string(tail) + "-";
        EXPECT_TRUE(tailAsked);
        screenshot(std::string("square-video-filler-") + (c.later == Fault::Endless ? "endless" : "ignore-range"));
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
        server.releaseStalls();
    }
}

TEST_F(SquareVideoServerFaultsTest, AWholeClipUnderALongerLengthWithRangeIgnoredPlaysToItsLastPictureAndEnds) {
    // 50 MiB announced, the 8 s clip sent and the connection closed; each try, asked from the
    // clip's end, gets the same from the start. The tries come at once. The player looks past
    // the clip's end for more of it as it opens: once the first answer is whole, or (a slow
    // link) while it still holds a quarter in, so that only the answer to the look brings the rest.
    struct Case {
        const char* name;
        double heldAt;  // the share of the clip after which the first answer holds (0: none)
    };
    for (const Case c : {Case{"the first answer whole", 0}, Case{"the first answer held a quarter in", 0.25}}) {
        SCOPED_TRACE(c.name);
        readerOnTestClock();
        server.clearFaults();
        server.clearRecords();
        const std::int64_t bytes = serveNumberedClip(8);
        if (c.heldAt > 0)
            server.injectFault("static/clip.mp4", sim::ServerSim::Fault::Overstate, 50 << 20, 1,
                               std::size_t(double(bytes) * c.heldAt));
        server.injectFault("static/clip.mp4", sim::ServerSim::Fault::Overstate, 50 << 20);
        ASSERT_TRUE(openClip());
        int ends = 0;
        item->addEndObserver([&] { ++ends; });
        const int last = 8 * kPicturesASecond - 1;
        int highest = -1, failedTurns = 0;
        const bool done = pumpUntil(
            [&] {
                highest = std::max(highest, number());
                if (item->status() == platform::MediaPlayer::Status::Failed) ++failedTurns;
                return ends > 0 || failedTurns > 0;
            },
            kPlaying);
        EXPECT_TRUE(done);
        EXPECT_EQ(failedTurns, 0) << (item->error() ? item->error()->description : "");
        EXPECT_EQ(highest, last) << "every picture up to the last";
        EXPECT_GT(clipRequests(), 1u) << "the open looked past the clip";
        // Ended as any clip ends: paused, the slider back at its start, the played time at 00:00
        // and the remaining one the time played.
        advance(0.5);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(item->status(), platform::MediaPlayer::Status::ReadyToPlay);
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
        EXPECT_EQ(screen->barTimeRemaindingLabel()->text(), "00:08");
        EXPECT_EQ(sliderFraction(), 0);
        screenshot(std::string("square-video-overstated-length-ended") + (c.heldAt > 0 ? "-held" : ""));
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
        server.releaseStalls();
    }
}

TEST_F(SquareVideoRefusedSeekTest, AFarDragOutOfTheReachOfAServerThatIgnoresRangeCostsTheVideoNothing) {
    // A server that sends the clip from its start whatever Range asked: with its length, or
    // without one and filler after the clip. The player's cache, and so the reach of a new
    // answer, holds 8 s of the 20 s clip (half of it kept behind the reading position holds
    // the seconds since the last key frame, as the player's usual 32 MiB do for any video of the
    // square): the first 8 s are in reach, and once the transfer has brought the end, the last
    // 8 s are cached. A drag beyond the reach, paused or playing, forward or back into bytes the
    // cache has dropped, is refused: the picture, the time and the knob stay where playing was,
    // no spinner shows, and the video plays on to its last picture and ends, as if the drags had
    // not been made. A far range is asked for once (by the open's look at the clip's tail, or the
    // first far drag): the answer, the whole clip again, is dropped at its head while the picture
    // plays on; within the bound that answer starts, far drags ask for nothing.
    using Fault = sim::ServerSim::Fault;
    for (const Fault fault : {Fault::IgnoreRange, Fault::Endless}) {
        SCOPED_TRACE(fault == Fault::IgnoreRange ? "its length announced" : "no length, then filler");
        server.clearFaults();
        server.clearRecords();
        server.injectFault("static/clip.mp4", fault);
        ASSERT_NO_FATAL_FAILURE(openDragClip(20, 8));
        ASSERT_TRUE(pumpUntil([&] { return number() >= 2 * kPicturesASecond; }, kPlaying));
        refusedDrag(0.9, true);
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        item->waitForEngine();
        advance(0.2);
        refusedDrag(0.9, false);
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        screenshot(std::string("square-video-far-drag-refused-") + (fault == Fault::Endless ? "endless" : "length"));
        // Near the end, back into what the cache has dropped, beyond the reach from the start.
        ASSERT_TRUE(pumpUntil([&] { return number() >= int((clipSeconds - 3) * kPicturesASecond); }, kPlaying));
        refusedDrag(0.5, true);
        playsToTheEnd();
        closeClip();
    }
}

TEST_F(SquareVideoRefusedSeekTest, ADragOfSeveralMovesWhileTheStartComesAgainShowsNoFalseEndAndPlayAnswers) {
    // Behind a server without a length that ignores Range, the clip plays to its end, which
    // takes it back to its start: the cache holds the clip's last quarter, so its start is
    // asked for again, and that answer (any answer from the clip's last seconds on) holds a byte
    // in. Play is tapped meanwhile,
    // then the knob dragged in three moves, each beyond the server's reach. Each move is refused
    // in its turn, back to the start the play still waits for: nothing shows the end, nothing
    // fails, and once the start comes the clip plays from it, its play button answering.
    using Fault = sim::ServerSim::Fault;
    constexpr double kSeconds = 12;
    const std::int64_t bytes = serveNumberedClip(kSeconds);
    // The reader's own time-outs: the held start is cut once it has been silent and asked for
    // again, and that answer brings it.
    platform::HttpStreamReader::Options options;
    options.blockBytes = 16 * 1024;
    options.cacheBytes = bytes / 4 / options.blockBytes * options.blockBytes;
    KSPlatformMediaPlayer::setReaderOptions(options);
    server.injectFault("static/clip.mp4", Fault::Endless);
    ASSERT_TRUE(openClip());
    int ends = 0;
    item->addEndObserver([&] { ++ends; });
    ASSERT_TRUE(pumpUntil([&] { return number() >= int(kSeconds - 2) * kPicturesASecond; }, kPlaying));
    server.clearFaults();
    server.injectFault("static/clip.mp4", Fault::Endless, 0, -1, 1);
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, kPlaying));
    ASSERT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
    // The start is asked for again and does not come.
    ASSERT_TRUE(pumpUntil([&] { return server.stalledCount() == 1 && item->isWaitingForBytes(); }));
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    ASSERT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    // On every turn from the drag on: the time never shows the end, nor the item a failure.
    const int clipSeconds = int(kSeconds);
    int endShown = 0, failed = 0;
    auto watch = [&] {
        if (textSeconds(screen->barTimeRemaindingLabel()->text()) == 0 ||
            textSeconds(screen->barTimePlayedLabel()->text()) == clipSeconds)
            ++endShown;
        if (item->status() == platform::MediaPlayer::Status::Failed) ++failed;
    };
    std::vector<platform::Point> moves{sliderPoint(sliderFraction())};
    for (const double f : {0.4, 0.5, 0.6}) {
        ASSERT_GT(double(bytes) * f, double(options.cacheBytes) * 1.1) << "the target lies out of reach";
        moves.push_back(sliderPoint(f));
    }
    testing_support::dragThrough(moves, 1, 0.3);
    item->waitForEngine();
    EXPECT_TRUE(pumpUntil([&] {
        watch();
        return textSeconds(screen->barTimePlayedLabel()->text()) == 0;
    })) << "the time goes back to the start: "
        << screen->barTimePlayedLabel()->text();
    advance(1);
    watch();
    EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    EXPECT_EQ(screen->playButton()->imageForState(platform::StateNormal), platform::Picture::named("icon_stop"));
    screenshot("square-video-drag-while-the-start-comes-again");

    // The start comes: the clip plays from it, and pause and play answer.
    server.releaseStalls();
    ASSERT_TRUE(pumpUntil(
        [&] {
            watch();
            return number() >= 0 && number() < 5 * kPicturesASecond && number() >= kPicturesASecond;
        },
        kPlaying))
        << "picture " << number();
    EXPECT_EQ(endShown, 0) << "turns that showed the end";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ends, 1) << "no end but the clip's own";
    expectPauseAndPlayToAnswer();
}

}  // namespace
}  // namespace square_tests
