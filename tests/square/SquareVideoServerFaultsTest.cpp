// A square video from a hostile server, end to end: the app started as the executable starts
// it, the video opened from the latest page and played by the platform player from server-sim,
// each picture's number burnt in. A server that sends the whole clip in its first answer and then
// filler without end (no length), and answers a Range request from the file's start, plays the
// clip to its end with nothing failed, though the player asks for the clip's tail while that
// first answer is still on its way (the answer holds there, as a slow link would make it) and,
// not knowing where the file ends, looks for more of it in the filler.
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

}  // namespace
}  // namespace square_tests
