// A network file whose bytes stop coming, played by the decoder: it plays what it holds (a
// picture cut short where the bytes stopped is not shown), and an end where the bytes stopped is
// told apart from the file's own end (a server that announced more than it sent ends as any file
// ends, where the file's index is whole; a fragmented file's is not); a seek whose target's
// bytes will not come is refused, playing going on where it was, paused or not, while a seek to
// bytes that are here is served, and a loss after it is a loss there.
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
#include "media/KSVideoFrameYUV.h"
#include "platform/Error.h"
#include "sim/rtsp/FrameCounter.h"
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
