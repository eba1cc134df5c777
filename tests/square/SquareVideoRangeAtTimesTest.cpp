// A square video behind a server that answers Range at some times and not at others, as a cache
// in front of the files does, end to end: the app started as the executable starts it, the video
// opened from the latest page and played by the platform player from server-sim, each picture's
// number burnt in, the player's cache holding 8 s of the 20 s clip. Each answer is judged for
// itself: a whole first answer costs no far drag, and an answer that turns whole later costs the
// video nothing. Behind a server that never answers Range and sends filler after the clip, a play
// after the end and a drag of several moves while the start comes again play, or show the lost
// state, within the reader's own time-outs, and play and pause answer.
#include "SquareVideoDragFixture.h"

namespace square_tests {
namespace {

using Fault = sim::ServerSim::Fault;

class SquareVideoRangeAtTimesTest : public SquareVideoDragFixture {};
// Suites of their own (each suite is one test process, with its own time limit).
class SquareVideoRestartDragTest : public SquareVideoDragFixture {};
class SquareVideoDragBackTest : public SquareVideoDragFixture {};

TEST_F(SquareVideoRangeAtTimesTest, AWholeFirstAnswerThenRangesServesAFarDragForwardAndOneBack) {
    server.injectFault("static/clip.mp4", Fault::IgnoreRange, 0, 1);
    ASSERT_NO_FATAL_FAILURE(openDragClip(20, 8));
    ASSERT_TRUE(untilPlayed([&] { return number() >= 2 * kPicturesASecond; }));
    servedDrag(0.9);
    servedDrag(0.2);
    screenshot("square-video-range-after-a-whole-answer");
    playsToTheEnd();
    EXPECT_EQ(farRequests(), 1) << "the drag forward's range, served (asked: " << clipRanges() << ")";
}

TEST_F(SquareVideoRangeAtTimesTest, RangesThenWholeAnswersRefuseFarDragsAndTheRunningTransferPlaysOn) {
    ASSERT_NO_FATAL_FAILURE(openDragClip(20, 8));
    ASSERT_TRUE(untilPlayed([&] { return number() >= 2 * kPicturesASecond; }));
    const std::size_t before = clipRequests();
    server.injectFault("static/clip.mp4", Fault::IgnoreRange);
    refusedDrag(0.9, true);
    EXPECT_EQ(clipRequests(), before + 1) << "the far range, answered whole and dropped: " << clipRanges();
    ASSERT_TRUE(untilPlayed([&] { return number() >= int((clipSeconds - 3) * kPicturesASecond); }));
    refusedDrag(0.5, true);
    EXPECT_EQ(clipRequests(), before + 1) << "the running transfer brings the rest: " << clipRanges();
    playsToTheEnd();
}

TEST_F(SquareVideoDragBackTest, ADragBackWithinReachOfAWholeFileServerIsServedOrRefusedAndPlaysToTheEnd) {
    // Behind a server without a length that sends the clip whole whatever Range asks, then
    // filler: a drag back within the reach of an answer from the start. Its answer's head held
    // past the reader's answer time-out: the spinner shows while it is awaited (past the half
    // second after the seek), then the seek is refused and the transfer under way plays the video
    // on to its end. Not held: served, the clip plays from the target to its end.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "the head held" : "the head at once");
        server.clearFaults();
        server.clearRecords();
        server.injectFault("static/clip.mp4", Fault::Endless);
        // The head's time-out on the steady clock, a few seconds: a jump of the reader's clock
        // past it would also make the transfer under way look silent, where a busy machine has it
        // still bringing bytes, and cut it.
        ASSERT_NO_FATAL_FAILURE(openDragClip(20, 8, [](platform::HttpStreamReader::Options& o) {
            o.askGrace = platform::HttpStreamReader::Options{}.askGrace;
            o.answerTimeout = std::chrono::seconds(5);
            o.clock = nullptr;
        }));
        ASSERT_TRUE(untilPlayed([&] { return number() >= 12 * kPicturesASecond; }));
        if (held) {
            // The drag's request: nothing, not even its head, until released.
            server.clearFaults();
            server.injectFault("static/clip.mp4", Fault::Late, 0, 1);
            server.injectFault("static/clip.mp4", Fault::Endless);
        }
        if (!held) {
            servedDrag(0.05);
        } else {
            const int before = number();
            testing_support::dragThrough({sliderPoint(sliderFraction()), sliderPoint(0.05)}, 1, 0.3);
            item->waitForEngine();
            ASSERT_TRUE(pumpUntil([&] { return server.stalledCount() == 1 && spinning(); }, kPlaying))
                << "the spinner while the head is awaited";
            EXPECT_LE(number(), before + kPicturesASecond) << "the picture holds";
            int lowest = number();
            ASSERT_TRUE(untilPlayed([&] {
                lowest = std::min(lowest, number());
                return number() >= before + kPicturesASecond && !spinning();
            }))
                << "refused: playing goes on where it was, the spinner down; picture " << number() << ", "
                << (item->error() ? item->error()->description : "no error") << " (asked: " << clipRanges() << ")";
            EXPECT_GE(lowest, before - 1) << "no picture from the target";
            EXPECT_LT(number(), before + 4 * kPicturesASecond);
            expectTheTimeOfThePicture();
        }
        playsToTheEnd();
        closeClip();
    }
}

TEST_F(SquareVideoRestartDragTest, PlayAfterTheEndAndADragOfThreeMovesPlayOrShowTheLostStateInBoundedTime) {
    // The clip twice the cache, behind a server without a length that sends it whole whatever
    // Range asks, then filler. Played to its end, play starts it again from its start, which only
    // a new answer brings; meanwhile the knob is dragged in three moves: within reach of an
    // answer from the start, out of it, and into the clip's cached end. The reader's own
    // time-outs. Within them the screen plays, its labels telling the picture's time and no
    // spinner up, or shows the lost state; nothing shows the end; play and pause answer.
    server.injectFault("static/clip.mp4", Fault::Endless);
    ASSERT_NO_FATAL_FAILURE(openDragClip(15, 7.5, [](platform::HttpStreamReader::Options& o) {
        const platform::HttpStreamReader::Options usual;
        o.idleTimeout = usual.idleTimeout;
        o.readSilence = usual.readSilence;
        o.answerTimeout = usual.answerTimeout;
        o.retryWaits = usual.retryWaits;
        o.clock = nullptr;
    }));
    ASSERT_TRUE(untilPlayed([&] { return ends > 0; }));
    ASSERT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    std::vector<platform::Point> moves{sliderPoint(sliderFraction())};
    for (const double f : {0.29, 0.59, 0.91}) moves.push_back(sliderPoint(f));
    testing_support::dragThrough(moves, 1, 0.3);
    item->waitForEngine();
    // Playing: a second of pictures in a row whose times the labels tell, no spinner. Lost: the
    // item failed. The bound: the reader's answer time-out and its tries after a cut, with room.
    int endShown = 0, steady = 0, previous = -1;
    const bool settled = pumpUntil(
        [&] {
            if (item->status() == platform::MediaPlayer::Status::Failed) return true;
            if (ends > 1 || textSeconds(screen->barTimeRemaindingLabel()->text()) == 0) ++endShown;
            const int n = number();
            const bool told = n >= 0 && std::abs(textSeconds(screen->barTimePlayedLabel()->text()) -
                                                  double(n) / kPicturesASecond) <= 1.1;
            steady = n > previous && told && !spinning() ? steady + 1 : (n == previous ? steady : 0);
            previous = n;
            return steady >= kPicturesASecond;
        },
        std::chrono::seconds(90));
    EXPECT_TRUE(settled) << "picture " << number() << " under " << screen->barTimePlayedLabel()->text()
                         << ", spinner " << spinning() << " (asked: " << clipRanges() << ")";
    EXPECT_EQ(endShown, 0) << "turns that showed the end";
    screenshot("square-video-restart-and-three-move-drag");
    if (item->status() == platform::MediaPlayer::Status::Failed) {
        EXPECT_FALSE(spinning()) << "the lost state, no spinner";
        return;
    }
    expectTheTimeOfThePicture();
    expectPauseAndPlayToAnswer();
}

}  // namespace
}  // namespace square_tests
