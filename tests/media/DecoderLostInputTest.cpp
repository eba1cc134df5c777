// A network file whose bytes stop coming, played by the decoder: it plays what it holds, and an
// end where the bytes stopped is told apart from the file's own end (a server that announced
// more than it sent ends as any file ends); a seek whose target's bytes will not come is refused,
// playing going on where it was, paused or not, while a seek to bytes that are here is served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>

#include "MediaFixtures.h"
#include "media/KSByteSource.h"
#include "media/KSDecoderModule.h"
#include "platform/Error.h"
#include "support/NumberedPictures.h"

namespace decoder_lost_input {

using media_test::RecordingDecoderDelegate;
using media_test::waitFor;

constexpr double kClipSeconds = 8;
constexpr std::int64_t kNoHole = std::numeric_limits<std::int64_t>::max();

// The clip's bytes from memory, where reads in [holeFrom, holeTo) fail as a source's reads fail
// whose bytes will never come. Without a known size, reads past the end fail too: a server that
// announced more than it sent.
class HoleySource : public KSByteSource {
public:
    HoleySource(std::string bytes, std::int64_t holeFrom, std::int64_t holeTo, bool knownSize)
        : bytes_(std::move(bytes)), holeFrom_(holeFrom), holeTo_(holeTo), knownSize_(knownSize) {}
    int read(std::uint8_t* buffer, int size, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        const auto end = std::int64_t(bytes_.size());
        if (position_ >= end) return knownSize_ ? kEnd : kFailed;
        if (position_ >= holeFrom_ && position_ < holeTo_) return kFailed;
        const std::int64_t stop = position_ < holeFrom_ ? std::min(end, holeFrom_) : end;
        const int n = int(std::min<std::int64_t>(size, stop - position_));
        std::memcpy(buffer, bytes_.data() + position_, std::size_t(n));
        position_ += n;
        return n;
    }
    bool seek(std::int64_t offset) override {
        std::lock_guard lock(mutex_);
        if (offset < 0 || (knownSize_ && offset > std::int64_t(bytes_.size()))) return false;
        position_ = offset;
        return true;
    }
    std::int64_t size() override { return knownSize_ ? std::int64_t(bytes_.size()) : -1; }
    std::string failure() const override { return "those bytes will never come"; }

private:
    const std::string bytes_;
    const std::int64_t holeFrom_, holeTo_;
    const bool knownSize_;
    std::mutex mutex_;
    std::int64_t position_ = 0;
};

class DecoderLostInputTest : public media_test::MediaTest {
protected:
    // An 8 s clip, 25 pictures a second, a key frame a second, its index first.
    static const std::string& clipBytes() {
        static const std::string bytes = [] {
            std::ifstream in(media_test::sampleFile("counter-clip-8s.mp4", testing_support::numberedClipOptions(kClipSeconds)),
                             std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        return bytes;
    }
    // A decoder playing the clip from `source`, as a network file.
    std::shared_ptr<KSDecoderModule> play(std::shared_ptr<HoleySource> source) {
        platform::Error error;
        auto d = KSDecoderModule::decoderWithStreamPath("http://media.dashcam-cloud.example/static/clip.mp4", &error,
                                                        std::move(source));
        if (!d) return nullptr;
        d->setDelegate(delegate);
        return d->startDecode() == 0 ? d : nullptr;
    }
    double lastShown() const {
        const auto positions = delegate->videoPositions();
        return positions.empty() ? -1 : positions.back();
    }
    std::shared_ptr<RecordingDecoderDelegate> delegate = std::make_shared<RecordingDecoderDelegate>();
};

TEST_F(DecoderLostInputTest, WhatArrivedPlaysAndAnEndWhereTheBytesStoppedIsNoEndOfTheFile) {
    const auto size = std::int64_t(clipBytes().size());
    // The media data follows the index (the "mdat" box's header).
    const auto samples = std::int64_t(clipBytes().find("mdat")) + 4;
    ASSERT_GT(samples, 4);
    struct Case {
        const char* name;
        std::int64_t holeFrom;
        bool knownSize;
        bool lost;
        double shownFrom, shownTo;  // where the last picture shown lies, seconds; -1: none shows
    };
    for (const Case c : {Case{"every byte here", kNoHole, true, false, kClipSeconds - 0.1, kClipSeconds},
                         Case{"a length announced past the bytes sent", kNoHole, false, false, kClipSeconds - 0.1,
                              kClipSeconds},
                         Case{"the bytes stop at the middle", size / 2, true, true, kClipSeconds * 0.4, kClipSeconds * 0.6},
                         Case{"the bytes stop where the media data begins", samples, true, true, -1, -1}}) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingDecoderDelegate>();
        auto d = play(std::make_shared<HoleySource>(clipBytes(), c.holeFrom, kNoHole, c.knownSize));
        ASSERT_TRUE(d) << "the index is whole: it opens";
        ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
        EXPECT_EQ(d->inputLost(), c.lost);
        const auto positions = delegate->videoPositions();
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        // Every picture up to the last one shown; nothing after.
        EXPECT_GE(lastShown(), c.shownFrom);
        EXPECT_LE(lastShown(), c.shownTo);
        EXPECT_EQ(int(positions.size()), c.shownFrom < 0 ? 0 : int(std::lround(lastShown() * 25)) + 1)
            << "a picture skipped";
        d->close();
    }
}

TEST_F(DecoderLostInputTest, ASeekWhoseBytesWillNotComeIsRefusedAndPlayingGoesOnWhereItWas) {
    // The bytes of the clip's middle never come: its seconds 3 to 5 or so.
    const auto size = std::int64_t(clipBytes().size());
    auto d = play(std::make_shared<HoleySource>(clipBytes(), size * 35 / 100, size * 65 / 100, true));
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitFor([&] { return lastShown() >= 1.0; }, 30));

    // Paused, a seek into the middle goes back: the picture it stood on shows again.
    d->setPaused(true);
    const double from = d->shownPosition();
    const std::size_t shown = delegate->videoPositions().size();
    d->setPosition(kClipSeconds / 2);
    ASSERT_TRUE(waitFor([&] { return !delegate->refusedSeeks().empty(); }, 30));
    EXPECT_NEAR(delegate->refusedSeeks().front(), from, 1e-6);
    ASSERT_TRUE(waitFor([&] { return delegate->videoPositions().size() > shown; }, 30));
    EXPECT_NEAR(lastShown(), from, 0.001) << "the picture it stood on";
    EXPECT_NEAR(d->shownPosition(), from, 0.001);
    EXPECT_FALSE(d->inputLost());

    // Played on, it goes on from there, and no picture from the target shows.
    d->setPaused(false);
    ASSERT_TRUE(waitFor([&] { return lastShown() >= from + 0.5; }, 30));
    for (const double p : delegate->videoPositions()) EXPECT_LT(p, kClipSeconds * 0.35) << "a picture from past the hole";
    EXPECT_EQ(delegate->endOfStream, 0);

    // A seek to bytes that are here is served: playing goes on from its target to the end.
    d->setPosition(kClipSeconds * 0.8);
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
    EXPECT_EQ(delegate->refusedSeeks().size(), 1u);
    EXPECT_GE(lastShown(), kClipSeconds - 0.1);
    EXPECT_FALSE(d->inputLost()) << "the file's own end";
    d->close();
}

}  // namespace decoder_lost_input
