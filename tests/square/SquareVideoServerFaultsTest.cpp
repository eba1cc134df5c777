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
// goes on where it was and the transfer under way goes on.
#include "SquareVideoFixture.h"

namespace square_tests {
namespace {

using SquareVideoServerFaultsTest = SquareVideoFixture;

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

TEST_F(SquareVideoServerFaultsTest, ADragOutOfTheReachOfAServerThatSendsOnlyFromTheStartIsRefusedAndPlayingGoesOn) {
    // Without a length, whatever Range asked from the start: the 40 s clip, then filler. The
    // player's cache, and so the reach of a new answer, holds half of it; what it keeps behind
    // the reading position (an eighth) holds the seconds since the last key frame, as the
    // player's usual 32 MiB do for any video of the square.
    constexpr double kSeconds = 40;
    const std::int64_t bytes = serveNumberedClip(kSeconds);
    platform::HttpStreamReader::Options options;
    options.cacheBytes = 2 << 20;
    ASSERT_GT(bytes * 8 / 10, options.cacheBytes) << "the target lies out of reach";
    KSPlatformMediaPlayer::setReaderOptions(options);
    server.injectFault("static/clip.mp4", sim::ServerSim::Fault::Endless);
    ASSERT_TRUE(openClip());
    int ends = 0;
    item->addEndObserver([&] { ++ends; });
    ASSERT_TRUE(pumpUntil([&] { return number() >= 2 * kPicturesASecond; }, kPlaying));
    ASSERT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    const std::size_t asked = clipRequests();
    const int before = number();
    // One move of the finger from the knob to 90 %, out of reach.
    testing_support::dragThrough({sliderPoint(sliderFraction()), sliderPoint(0.9)}, 1, 0.3);
    EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    // Playing goes on from where it was, never from the target, and the time and the knob follow it.
    int lowest = number(), highest = number();
    ASSERT_TRUE(pumpUntil(
        [&] {
            lowest = std::min(lowest, number());
            highest = std::max(highest, number());
            return number() >= before + kPicturesASecond + kPicturesASecond / 2;
        },
        kPlaying));
    EXPECT_GE(lowest, before - 1) << "no picture from before where it was";
    EXPECT_LT(highest, before + 5 * kPicturesASecond) << "a picture from past the reach";
    EXPECT_EQ(ends, 0) << "no end of playback";
    EXPECT_EQ(item->status(), platform::MediaPlayer::Status::ReadyToPlay);
    EXPECT_FALSE(item->error());
    EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    EXPECT_EQ(clipRequests(), asked) << "the transfer under way goes on";
    const double playedSeconds = double(number()) / kPicturesASecond;
    EXPECT_NEAR(textSeconds(screen->barTimePlayedLabel()->text()), playedSeconds, 1.1);
    EXPECT_NEAR(sliderFraction() * item->duration(), playedSeconds, 1.1);
    screenshot("square-video-far-drag-refused");
}

}  // namespace
}  // namespace square_tests
