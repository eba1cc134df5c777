#pragma once
// A square video dragged far while its server answers Range only at some times: the numbered
// clip served as static/clip.mp4 behind a player cache of a few seconds of it (as the usual
// 32 MiB hold a few seconds of the square's videos), so that a drag lies out of the reach of an
// answer from the start. A refused drag changes nothing a user sees; a served one plays from its
// target; either way the video plays on to its last picture and ends as any clip ends.
#include "SquareVideoFixture.h"

#include <string>

namespace square_tests {

class SquareVideoDragFixture : public SquareVideoFixture {
protected:
    // Serves a numbered clip of `seconds` behind a reader cache of `cacheSeconds` of it, opens it
    // and counts its ends. `change` sets what else the reader needs.
    void openDragClip(double seconds, double cacheSeconds,
                      const std::function<void(platform::HttpStreamReader::Options&)>& change = nullptr) {
        clipSeconds = seconds;
        ends = 0;
        bytes = serveNumberedClip(seconds);
        options = readerOnTestClock([&](platform::HttpStreamReader::Options& o) {
            o.blockBytes = 16 * 1024;
            o.cacheBytes = std::int64_t(double(bytes) * cacheSeconds / seconds) / o.blockBytes * o.blockBytes;
            // However long a busy machine takes to play it, or to bring a new answer's head
            // (which comes at once on loopback): the bound holds, and no stall is told while the
            // head is awaited.
            o.farAskWait = o.askGrace = kReaderTimeOut;
            if (change) change(o);
        });
        ASSERT_TRUE(openClip());
        item->addEndObserver([this] { ++ends; });
    }
    int lastPicture() const { return int(clipSeconds * kPicturesASecond) - 1; }
    // The far ranges asked for so far: more than the cache's size from the start.
    int farRequests() const {
        int far = 0;
        for (const auto& r : server.requests())
            if (r.path == "/static/clip.mp4" && r.range.starts_with("bytes=") &&
                std::stoll(r.range.substr(6)) > options.cacheBytes)
                ++far;
        return far;
    }
    // The labels and the knob tell the picture's time: whole seconds, set once a second on the
    // main loop, which a busy machine may run a little late.
    void expectTheTimeOfThePicture() {
        const double playedSeconds = double(number()) / kPicturesASecond;
        EXPECT_NEAR(textSeconds(screen->barTimePlayedLabel()->text()), playedSeconds, 1.5);
        EXPECT_NEAR(sliderFraction() * item->duration(), playedSeconds, 1.5);
    }
    // A drag of one move from the knob to `fraction`, out of the reach of an answer from the
    // start: refused, everything stays as it was. Until playing has gone on for a second (paused:
    // until what was asked is done and its reports are in), on every turn: no picture from the
    // target, no spinner. Playing, nothing is asked for but a far range, once in all (paused, the
    // cache may have dropped the key frame the paused picture goes back to while the decoder read
    // ahead; asking for it again, within reach, costs nothing).
    void refusedDrag(double fraction, bool playing) {
        SCOPED_TRACE(std::string(playing ? "playing" : "paused") + ", a refused drag to " + std::to_string(fraction));
        ASSERT_GT(double(bytes) * fraction, double(options.cacheBytes) * 1.1) << "the target lies out of reach";
        const std::size_t requestsBefore = clipRequests();
        const int before = number();
        const double knob = sliderFraction();
        int spinnerTurns = 0, lowest = before, highest = before;
        testing_support::dragThrough({sliderPoint(knob), sliderPoint(fraction)}, 1, 0.3);
        EXPECT_EQ(screen->playerStatus(), playing ? StreamScreen::kStatusPlaying : StreamScreen::kStatusPaused);
        item->waitForEngine();
        const bool done = untilPlayed([&] {
            lowest = std::min(lowest, number());
            highest = std::max(highest, number());
            if (spinning()) ++spinnerTurns;
            return playing ? number() >= before + kPicturesASecond : true;
        });
        EXPECT_TRUE(done);
        if (!playing) {
            advance(0.5);
            EXPECT_EQ(number(), before) << "the paused picture stays";
            EXPECT_EQ(screen->barTimePlayedLabel()->text(),
                      StreamScreen::progressTexts(double(before) / kPicturesASecond, clipSeconds).played);
            EXPECT_NEAR(sliderFraction(), knob, 0.5 / clipSeconds) << "the knob back at its place";
        }
        EXPECT_GE(lowest, before - 1) << "no picture from before where it was";
        EXPECT_LT(highest, before + 3 * kPicturesASecond) << "no picture from the target";
        EXPECT_EQ(spinnerTurns, 0) << "turns with the spinner up";
        if (playing) {
            EXPECT_LE(clipRequests(), requestsBefore + 1)
                << "the transfer under way goes on (asked: " << clipRanges() << ")";
        }
        EXPECT_LE(farRequests(), 1) << clipRanges();
        EXPECT_EQ(ends, 0);
        EXPECT_FALSE(item->error());
        expectTheTimeOfThePicture();
    }
    // A drag of one move from the knob to `fraction`, playing, that the server serves: pictures
    // from the target play, the spinner down once they do.
    void servedDrag(double fraction) {
        SCOPED_TRACE("a served drag to " + std::to_string(fraction));
        const int target = int(fraction * clipSeconds * kPicturesASecond);
        testing_support::dragThrough({sliderPoint(sliderFraction()), sliderPoint(fraction)}, 1, 0.3);
        item->waitForEngine();
        EXPECT_TRUE(untilPlayed([&] { return number() >= target + kPicturesASecond && number() < target + 4 * kPicturesASecond; }))
            << "picture " << number() << " for a target at " << target << " (asked: " << clipRanges() << ")";
        EXPECT_FALSE(spinning());
        EXPECT_EQ(ends, 0);
        EXPECT_FALSE(item->error());
        expectTheTimeOfThePicture();
    }
    // On to the last picture, and the end as any clip ends: paused, the slider back at its start,
    // the played time at 00:00 and the remaining one the clip's length.
    void playsToTheEnd() {
        int highest = -1;
        ASSERT_TRUE(untilPlayed([&] {
            highest = std::max(highest, number());
            return ends > 0 || item->status() == platform::MediaPlayer::Status::Failed;
        })) << "picture " << number();
        EXPECT_EQ(highest, lastPicture()) << "every picture up to the last";
        EXPECT_EQ(item->status(), platform::MediaPlayer::Status::ReadyToPlay)
            << (item->error() ? item->error()->description : "");
        advance(0.5);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        EXPECT_EQ(screen->barTimePlayedLabel()->text(), "00:00");
        EXPECT_EQ(textSeconds(screen->barTimeRemaindingLabel()->text()), int(clipSeconds));
    }
    void closeClip() {
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
        server.releaseStalls();
    }

    double clipSeconds = 0;
    std::int64_t bytes = 0;
    platform::HttpStreamReader::Options options;
    int ends = 0;
};

}  // namespace square_tests
