// A network file whose bytes stop coming, played by the decoder: it plays what it holds (a
// picture cut short where the bytes stopped is not shown), and an end where the bytes stopped is
// told apart from the file's own end (a server that announced more than it sent ends as any file
// ends, where the file's index is whole; a fragmented file's is not); a seek whose target's
// bytes will not come is refused, playing going on where it was, paused or not, while a seek to
// bytes that are here is served, and a loss after it is a loss there. A fragmented file larger
// than the reader's cache, from a server that sends only whole files, is read in order: it plays
// to its end, its length known once it is all read, and a loss in a later fragment is a loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>

#include "MediaFixtures.h"
#include "media/KSByteSource.h"
#include "media/KSDecoderModule.h"
#include "media/KSHttpByteSource.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/Error.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/net/NetworkMap.h"
#include "sim/rtsp/FrameCounter.h"
#include "sim/server/ServerSim.h"
#include "support/NumberedPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DecoderLostInputTest : public media_test::MediaTest {
protected:
    static std::string clipPath() {
        return media_test::sampleFile("counter-clip-8s.mp4", testing_support::numberedClipOptions(kClipSeconds));
    }
    // An 8 s clip, 25 pictures a second, a key frame a second, its index first.
    static const std::string& clipBytes() {
        static const std::string bytes = fileBytes(clipPath());
        return bytes;
    }
    // The numbered clip with each picture a JPEG: a decoder that shows what a picture cut short
    // holds (H.264's drops it itself).
    static std::string jpegClipPath() {
        sim::SampleMediaOptions options = testing_support::numberedClipOptions(kClipSeconds);
        options.videoCodec = "mjpeg";
        options.pixelFormat = "yuvj420p";
        return media_test::sampleFile("counter-clip-8s-mjpeg.mp4", options);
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

// Where the picture at `seconds` of a clip lies in its file, and its size.
std::pair<std::int64_t, int> pictureAt(const std::string& path, double seconds) {
    AVFormatContext* format = nullptr;
    std::pair<std::int64_t, int> found{-1, 0};
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return found;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        AVStream* st = format->streams[video];
        const auto ts = std::int64_t(std::llround(seconds / av_q2d(st->time_base)));
        const int k = av_index_search_timestamp(st, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (const AVIndexEntry* e = k >= 0 ? avformat_index_get_entry(st, k) : nullptr) found = {e->pos, e->size};
    }
    avformat_close_input(&format);
    return found;
}

// The luma of the picture at `seconds` of a clip, decoded from its whole file (rows packed).
std::vector<std::uint8_t> wholeLumaAt(const std::string& path, double seconds) {
    std::vector<std::uint8_t> luma;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return luma;
    const AVCodec* codec = nullptr;
    const int video = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                          : -1;
    AVCodecContext* context = video >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (context && avcodec_parameters_to_context(context, format->streams[video]->codecpar) >= 0 &&
        avcodec_open2(context, codec, nullptr) >= 0) {
        const double timeBase = av_q2d(format->streams[video]->time_base);
        while (luma.empty() && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video && avcodec_send_packet(context, packet) >= 0) {
                while (luma.empty() && avcodec_receive_frame(context, frame) >= 0) {
                    if (std::abs(double(frame->best_effort_timestamp) * timeBase - seconds) > 0.001) continue;
                    for (int y = 0; y < frame->height; ++y)
                        luma.insert(luma.end(), frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0],
                                    frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0] + frame->width);
                }
            }
            av_packet_unref(packet);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return luma;
}

TEST_F(DecoderLostInputTest, APictureCutShortWhereTheBytesStoppedIsNotShown) {
    // The bytes stop part of the way into the picture at 4.48 s: the packet the library reads
    // there is cut short, and a decoder of JPEG pictures would show what it holds, the rest of
    // the picture missing. What is shown last is the whole picture before it.
    const std::string path = jpegClipPath();
    const std::string bytes = fileBytes(path);
    constexpr double kCutPicture = 4.48, kPictureBefore = 4.44;
    const auto [at, size] = pictureAt(path, kCutPicture);
    ASSERT_GT(at, 0);
    ASSERT_GT(size, 4000);
    std::mutex mutex;
    double lastPosition = -1;
    std::vector<std::uint8_t> lastLuma;
    delegate->onVideo = [&](const KSVideoFrameYUV& f) {
        std::vector<std::uint8_t> luma;
        for (int y = 0; y < int(f.height()); ++y)
            luma.insert(luma.end(), f.planeData(0) + std::ptrdiff_t(y) * f.planeLinesize(0),
                        f.planeData(0) + std::ptrdiff_t(y) * f.planeLinesize(0) + f.width());
        std::lock_guard lock(mutex);
        lastPosition = f.position();
        lastLuma = std::move(luma);
    };
    auto d = play(std::make_shared<HoleySource>(bytes, at + size / 2, kNoHole, true));
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
    EXPECT_TRUE(d->inputLost());
    d->close();
    std::lock_guard lock(mutex);
    EXPECT_NEAR(lastPosition, kPictureBefore, 0.001) << "the last whole picture";
    // The picture itself, every pixel as the whole file's.
    const std::vector<std::uint8_t> whole = wholeLumaAt(path, lastPosition);
    ASSERT_EQ(lastLuma.size(), whole.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) differing += std::abs(int(lastLuma[i]) - int(whole[i])) > 2;
    EXPECT_EQ(differing, 0u) << "pixels not as the whole file shows them";
}

TEST_F(DecoderLostInputTest, AFragmentedClipWhoseBytesStopAtAFragmentIsLostNotEnded) {
    // Movie fragments, one a key frame, after an empty index: the open reads the fragments'
    // own lists of samples as far as the bytes go, so its index ends where they stopped, at the
    // start of the fragment of the clip's middle. That is no end of the file.
    sim::SampleMediaOptions options = testing_support::numberedClipOptions(kClipSeconds);
    options.faststart = false;
    options.fragmented = true;
    const std::string bytes = fileBytes(media_test::sampleFile("counter-clip-8s-fragmented.mp4", options));
    std::vector<std::int64_t> fragments;
    for (std::size_t at = bytes.find("moof"); at != std::string::npos; at = bytes.find("moof", at + 4))
        fragments.push_back(std::int64_t(at) - 4);
    ASSERT_GE(fragments.size(), 6u) << "a fragment a second";
    const std::int64_t middle = fragments[fragments.size() / 2];
    for (const bool knownSize : {true, false}) {
        SCOPED_TRACE(knownSize ? "its size known" : "no size");
        delegate = std::make_shared<RecordingDecoderDelegate>();
        auto d = play(std::make_shared<HoleySource>(bytes, middle, kNoHole, knownSize));
        ASSERT_TRUE(d);
        ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
        EXPECT_TRUE(d->inputLost()) << "the bytes stopped at a fragment: lost, not ended";
        EXPECT_GE(lastShown(), kClipSeconds * 0.3) << "what came played";
        EXPECT_LT(lastShown(), kClipSeconds * 0.7);
        d->close();
    }
    // The same clip whole ends as any file ends.
    delegate = std::make_shared<RecordingDecoderDelegate>();
    auto d = play(std::make_shared<HoleySource>(bytes, kNoHole, kNoHole, true));
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
    EXPECT_FALSE(d->inputLost());
    EXPECT_GE(lastShown(), kClipSeconds - 0.1);
    d->close();
}

TEST_F(DecoderLostInputTest, ALossAfterAServedSeekStopsPlayingThereAndGoesBackNowhere) {
    // The bytes stop at 70 % of the clip. A seek ahead to bytes that are here is served; playing
    // then reaches the missing bytes, where it is lost: nothing goes back to where the seek left.
    const auto size = std::int64_t(clipBytes().size());
    auto d = play(std::make_shared<HoleySource>(clipBytes(), size * 7 / 10, kNoHole, true));
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitFor([&] { return lastShown() >= 1.0; }, 30));
    d->setPosition(kClipSeconds * 0.4);
    ASSERT_TRUE(waitFor([&] { return lastShown() >= kClipSeconds * 0.4; }, 30));
    const std::size_t fromTarget = delegate->videoPositions().size() - 1;
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
    EXPECT_TRUE(d->inputLost());
    EXPECT_TRUE(delegate->refusedSeeks().empty()) << "a served seek is not refused later";
    const auto positions = delegate->videoPositions();
    EXPECT_TRUE(std::is_sorted(positions.begin() + std::ptrdiff_t(fromTarget), positions.end()))
        << "no picture from before the target after it";
    EXPECT_LT(lastShown(), kClipSeconds * 0.8);
    d->close();
}

}  // namespace decoder_lost_input

namespace decoder_lost_input {

// A fragmented clip (an empty index, then a fragment a key frame) larger than the reader's cache,
// from a server that sends the whole file whatever Range asks: the bytes past the cache's reach
// from the start come only in order, once, through the real reader.
class DecoderFragmentedWholeFileTest : public DecoderLostInputTest {
protected:
    static constexpr double kSeconds = 20;
    static constexpr int kPictures = int(kSeconds) * 25;
    void SetUp() override {
        DecoderLostInputTest::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        ASSERT_TRUE(server.setClipFile(path()));
    }
    void TearDown() override {
        server.releaseStalls();
        server.stop();
        platform::NetworkMap::setLoopbackOnly(std::nullopt);
        DecoderLostInputTest::TearDown();
    }
    static std::string path() {
        sim::SampleMediaOptions options = testing_support::numberedClipOptions(kSeconds);
        options.faststart = false;
        options.fragmented = true;
        return media_test::sampleFile("counter-clip-20s-fragmented.mp4", options);
    }
    static const std::string& bytes() {
        static const std::string b = fileBytes(path());
        return b;
    }
    // Where each fragment begins: its "moof" box.
    static std::vector<std::int64_t> fragments() {
        std::vector<std::int64_t> at;
        for (std::size_t i = bytes().find("moof"); i != std::string::npos; i = bytes().find("moof", i + 4))
            at.push_back(std::int64_t(i) - 4);
        return at;
    }
    // The clip's length as the library gives it for the whole file on disk.
    static double trueSeconds() {
        AVFormatContext* format = nullptr;
        double seconds = -1;
        if (avformat_open_input(&format, path().c_str(), nullptr, nullptr) >= 0 &&
            avformat_find_stream_info(format, nullptr) >= 0)
            seconds = format->duration / double(AV_TIME_BASE);
        avformat_close_input(&format);
        return seconds;
    }
    // The reader's cache holds 8 s of the clip; its tries come at once.
    std::shared_ptr<platform::HttpStreamReader> reader() {
        platform::HttpStreamReader::Options options;
        options.blockBytes = 16 * 1024;
        options.cacheBytes =
            std::int64_t(double(bytes().size()) * 8 / kSeconds) / options.blockBytes * options.blockBytes;
        options.retryWaits = {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        auto r = std::make_shared<platform::HttpStreamReader>(server.baseUrl() + "static/clip.mp4", options);
        r->start();
        return r;
    }
    // Played as fast as the pictures come (each one shown moves the clock on by its interval);
    // the numbers of the pictures shown are kept.
    std::shared_ptr<KSDecoderModule> playFast(const std::shared_ptr<platform::HttpStreamReader>& r) {
        delegate->onVideo = [this, clock = clock.state](const KSVideoFrameYUV& f) {
            const int n = sim::FrameCounter::read(f.planeData(0), f.planeLinesize(0), int(f.width()), int(f.height()));
            {
                std::lock_guard lock(mutex);
                numbers.push_back(n);
            }
            clock->fetch_add(0.04);
        };
        platform::Error error;
        auto d = KSDecoderModule::decoderWithStreamPath(r->url(), &error, std::make_shared<KSHttpByteSource>(r));
        if (!d) return nullptr;
        d->setClock(clock.source());
        d->setDelegate(delegate);
        return d->startDecode() == 0 ? d : nullptr;
    }
    std::vector<int> shown() {
        std::lock_guard lock(mutex);
        return numbers;
    }
    sim::ServerSim server;
    media_test::ManualClock clock;
    std::mutex mutex;
    std::vector<int> numbers;
};

TEST_F(DecoderFragmentedWholeFileTest, PlaysEveryPictureToItsEndAndAGapInALaterFragmentIsLost) {
    using Fault = sim::ServerSim::Fault;
    const auto size = std::int64_t(bytes().size());
    const auto at = fragments();
    ASSERT_EQ(at.size(), std::size_t(kSeconds)) << "a fragment a second";
    const double truth = trueSeconds();
    ASSERT_NEAR(truth, kSeconds, 0.1);
    // The fragment of second 14, and the middle of its samples ("mdat" box).
    const auto mdat = std::int64_t(bytes().find("mdat", std::size_t(at[14])));
    const std::int64_t midSamples = (mdat + at[15]) / 2;
    struct Case {
        const char* name;
        Fault fault;
        // Where the first answer stops (IgnoreRangeCut); every try after it sends the file from
        // its start again and stops at the byte it asked for, so no byte past comes. 0: none.
        std::int64_t cutAt;
        bool lost;
        int lastFrom, lastTo;  // the number of the last picture shown
    };
    for (const Case c :
         {Case{"every byte sent, with the length", Fault::IgnoreRange, 0, false, kPictures - 1, kPictures - 1},
          Case{"every byte sent without a length, then filler", Fault::Endless, 0, false, kPictures - 1, kPictures - 1},
          Case{"the bytes stop where the fragment of second 14 begins", Fault::IgnoreRangeCut, at[14], true,
               14 * 25 - 1, 14 * 25 - 1},
          Case{"the bytes stop in the middle of its samples", Fault::IgnoreRangeCut, midSamples, true, 14 * 25 - 1,
               15 * 25 - 2}}) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        if (c.cutAt > 0) {
            server.injectFault("static/clip.mp4", c.fault, int(c.cutAt), 1);
            server.injectFault("static/clip.mp4", c.fault, 0);
        } else {
            server.injectFault("static/clip.mp4", c.fault);
        }
        delegate = std::make_shared<RecordingDecoderDelegate>();
        numbers.clear();
        auto r = reader();
        ASSERT_GT(size, 2 * r->options().cacheBytes) << "the clip is larger than the cache";
        ASSERT_GT(c.cutAt == 0 ? size : c.cutAt, r->options().cacheBytes + r->options().blockBytes)
            << "the loss lies out of the reach from the start";
        auto d = playFast(r);
        ASSERT_TRUE(d) << "opens";
        // The length at every look while it plays: with the file's length known, the clip's within
        // a sixth, never the part listed first; without, what has been listed (never less than
        // what has played, nor more than the clip).
        const bool lengthKnown = c.fault != Fault::Endless;
        double shortest = d->duration(), longest = d->duration(), behindPlaying = 0;
        const bool ended = waitFor(
            [&] {
                clock.tick();
                const double duration = d->duration();
                shortest = std::min(shortest, duration);
                longest = std::max(longest, duration);
                behindPlaying = std::max(behindPlaying, lastShown() - duration);
                return delegate->endOfStream > 0;
            },
            120);
        ASSERT_TRUE(ended) << "last shown " << lastShown();
        EXPECT_EQ(d->inputLost(), c.lost);
        // Every picture in order from the first to the last shown; nothing after.
        const auto numbers = shown();
        ASSERT_FALSE(numbers.empty());
        EXPECT_GE(numbers.back(), c.lastFrom);
        EXPECT_LE(numbers.back(), c.lastTo);
        std::vector<int> expected(numbers.size());
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(numbers, expected) << "every picture once, in order";
        if (lengthKnown) {
            EXPECT_GT(shortest, truth * 0.85);
            EXPECT_LT(longest, truth * 1.15);
        } else {
            EXPECT_LE(behindPlaying, 0.0);
            EXPECT_LE(longest, truth + 0.001);
        }
        if (!c.lost) {
            EXPECT_NEAR(d->duration(), truth, 0.001) << "the clip's own length once it has all been read";
            EXPECT_EQ(r->state().discarded, 0) << "read in order: no byte passed over, none sent again";
        }
        d->close();
        r->stop();
    }
}

}  // namespace decoder_lost_input
