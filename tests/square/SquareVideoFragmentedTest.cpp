// A fragmented square video (an empty index, then a fragment a key frame) larger than the
// player's cache, from a server that sends the whole file whatever Range asks, end to end: the
// app started as the executable starts it, the video opened from the latest page and played by
// the platform player from server-sim, each picture's number burnt in. The player reads such a
// file in order, each fragment as playing reaches it, with one request: it plays to its last
// picture and ends as any clip ends, the length it shows the clip's within a little while it
// plays and the clip's own at the end. A far drag forward is served by reading on to its target,
// or refused: either way the video goes on to its last picture, with nothing lost and no end
// before it.
#include "SquareVideoFixture.h"

namespace square_tests {
namespace {

using Fault = sim::ServerSim::Fault;

class SquareVideoFragmentedTest : public SquareVideoFixture {
protected:
    static constexpr double kSeconds = 20;
    static constexpr int kLast = int(kSeconds) * kPicturesASecond - 1;

    // A fragmented clip of kSeconds with its picture numbers, served as static/clip.mp4 behind
    // `fault`, the player's cache holding 8 s of it; its bytes.
    std::int64_t serveFragmentedClip(Fault fault) {
        const std::string clip = (std::filesystem::path(home()) / "fragmented.mp4").string();
        sim::SampleMediaOptions options = testing_support::numberedClipOptions(kSeconds);
        options.faststart = false;
        options.fragmented = true;
        EXPECT_TRUE(sim::SampleMedia::writeFile(clip, options));
        EXPECT_TRUE(server.setClipFile(clip));
        const auto bytes = std::int64_t(std::filesystem::file_size(clip));
        cacheBytes = readerOnTestClock([&](platform::HttpStreamReader::Options& o) {
                         o.blockBytes = 16 * 1024;
                         o.cacheBytes = std::int64_t(double(bytes) * 8 / kSeconds) / o.blockBytes * o.blockBytes;
                         o.farAskWait = kReaderTimeOut;  // however long a busy machine takes to play it
                     }).cacheBytes;
        server.clearFaults();
        server.clearRecords();
        server.injectFault("static/clip.mp4", fault);
        return bytes;
    }

    // What every turn of the main loop saw until the end (or a failure).
    struct Watched {
        int highest = -1;
        int highestAtEnd = -1;  // the highest picture when the end was first told
        std::size_t requestsBeforeEnd = 0;
        int wentBack = 0;  // turns that showed a picture before one shown earlier
        int failedTurns = 0;
        double shortest = 1e9, longest = 0;  // the item's length once it played
    };
    // `from`: the lowest picture that may show (a drag's served target may lie before the
    // highest shown so far). A busy machine plays slower than the clock: each wait is for the
    // next four seconds of pictures (or the end), not for the whole clip at once.
    Watched playToTheEnd(const int& ends, int from = -1) {
        Watched w;
        for (bool done = false; !done;) {
            const int target = w.highest + 4 * kPicturesASecond;
            const bool moved = pumpUntil(
                [&] {
                    const int n = number();
                    // (The end takes the picture back to the start.)
                    if (ends == 0 && n >= 0 && n < (from >= 0 ? from : w.highest - 1)) ++w.wentBack;
                    if (from < 0 || n >= from) w.highest = std::max(w.highest, n);
                    if (item->status() == platform::MediaPlayer::Status::Failed) ++w.failedTurns;
                    if (n >= 0) {
                        w.shortest = std::min(w.shortest, item->duration());
                        w.longest = std::max(w.longest, item->duration());
                    }
                    // (The end takes playing back to the start, which asks for it again.)
                    if (ends == 0) w.requestsBeforeEnd = clipRequests();
                    if (ends > 0 && w.highestAtEnd < 0) w.highestAtEnd = w.highest;
                    done = ends > 0 || w.failedTurns > 0;
                    return done || w.highest >= target;
                },
                kPlaying);
            if (!moved) {
                ADD_FAILURE() << "picture " << number() << ", at most " << w.highest << "; stalled "
                              << item->isStalled() << ", waiting for bytes " << item->isWaitingForBytes()
                              << ", transferring " << item->isTransferring() << ", " << item->receivedBytes()
                              << " bytes received, length " << item->duration() << " s (asked: " << clipRanges() << ")";
                break;
            }
        }
        return w;
    }

    // Ended as any clip ends: once, after its last picture; paused, the slider back at its
    // start, the played time at 00:00 and the remaining one the clip's length.
    void expectTheClipsOwnEnd(const Watched& w, const int& ends) {
        EXPECT_EQ(w.failedTurns, 0) << (item->error() ? item->error()->description : "");
        EXPECT_FALSE(item->error());
        EXPECT_EQ(w.highestAtEnd, kLast) << "the end came after the last picture, not before";
        advance(0.5);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(item->status(), platform::MediaPlayer::Status::ReadyToPlay);
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
        EXPECT_EQ(textSeconds(screen->barTimeRemaindingLabel()->text()), int(kSeconds));
        EXPECT_EQ(sliderFraction(), 0);
    }

    std::int64_t cacheBytes = 0;
};

TEST_F(SquareVideoFragmentedTest, WithNoDragItPlaysToItsLastPictureAndEndsShowingItsLength) {
    const std::int64_t bytes = serveFragmentedClip(Fault::IgnoreRange);
    ASSERT_GT(bytes, 2 * cacheBytes) << "the clip is larger than the cache";
    ASSERT_TRUE(openClip());
    int ends = 0;
    item->addEndObserver([&] { ++ends; });
    const Watched w = playToTheEnd(ends);
    EXPECT_EQ(w.highest, kLast) << "every picture up to the last";
    EXPECT_EQ(w.wentBack, 0);
    // From the first picture on, the length the clip's within a sixth: never the seconds listed
    // at the open, nor those the cache could reach.
    EXPECT_GT(w.shortest, kSeconds * 0.85);
    EXPECT_LT(w.longest, kSeconds * 1.15);
    EXPECT_EQ(w.requestsBeforeEnd, 1u) << "read in order, once: " << clipRanges();
    expectTheClipsOwnEnd(w, ends);
    screenshot("square-video-fragmented-ended");
}

TEST_F(SquareVideoFragmentedTest, AFarDragForwardStillPlaysToItsLastPicture) {
    // A drag to 90 % while the seconds read so far are a few: the player reads on to its target
    // (each fragment in order), or refuses it and plays on where it was.
    serveFragmentedClip(Fault::IgnoreRange);
    ASSERT_TRUE(openClip());
    int ends = 0;
    item->addEndObserver([&] { ++ends; });
    ASSERT_TRUE(pumpUntil([&] { return number() >= 2 * kPicturesASecond; }, kPlaying));
    const int before = number();
    testing_support::dragThrough({sliderPoint(sliderFraction()), sliderPoint(0.9)}, 1, 0.3);
    item->waitForEngine();
    // Nothing from before where the drag began shows, nothing fails, and no end comes before the
    // last picture.
    const Watched w = playToTheEnd(ends, before - 1);
    EXPECT_EQ(w.highest, kLast) << "every picture up to the last (asked: " << clipRanges() << ")";
    EXPECT_EQ(w.wentBack, 0) << "a picture from before where the drag began";
    expectTheClipsOwnEnd(w, ends);
    screenshot("square-video-fragmented-far-drag-ended");
}

}  // namespace
}  // namespace square_tests
