// The decoder and the byte source of a network file, through what the decoder reads of it and
// tells it: playing stalls only while the source holds less than a tenth of a second of the
// stream ahead of its reading position, however its reads wait; and the source hears where the
// key frame of the picture shown begins, as playing goes on and after a seek back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MediaFixtures.h"
#include "media/KSByteSource.h"
#include "media/KSDecoderModule.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/Error.h"
#include "support/NumberedPictures.h"

namespace decoder_byte_source {

using media_test::waitFor;
using Steady = std::chrono::steady_clock;

constexpr double kClipSeconds = 8;
constexpr const char* kAddress = "http://media.dashcam-cloud.example/static/clip.mp4";

// An 8 s clip, 25 pictures a second, a key frame a second, its index first.
std::string clipPath() {
    return media_test::sampleFile("counter-clip-8s.mp4", testing_support::numberedClipOptions(kClipSeconds));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The clip's bytes from memory, handed out in one of three ways the test switches between:
// all of them held and read at once; all held, but handed out slowly (every other read waits its
// whole wait and hands out nothing, the next a little); or arriving slowly, a little a tenth of a
// second, so that little is held ahead of the reading position and each read waits for the next
// bytes to arrive. It keeps every position it is told the playing key frame lies at.
class TestSource : public KSByteSource {
public:
    enum class Mode { Whole, SlowHandOut, Trickle };
    static constexpr std::int64_t kLittle = 1024;  // bytes a tenth of a second, when slow
    static constexpr std::chrono::milliseconds kEvery{100};

    explicit TestSource(std::string bytes) : bytes_(std::move(bytes)) {}

    void setMode(Mode mode) {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        arrived_ = mode == Mode::Trickle ? position_ : size();
        lastArrival_ = Steady::now();
    }
    std::vector<std::int64_t> told() const {
        std::lock_guard lock(mutex_);
        return told_;
    }
    std::int64_t position() const {
        std::lock_guard lock(mutex_);
        return position_;
    }

    int read(std::uint8_t* buffer, int size, std::chrono::milliseconds wait) override {
        std::unique_lock lock(mutex_);
        if (position_ >= this->size()) return kEnd;
        if (mode_ == Mode::SlowHandOut) {
            if (!handOut_) {
                handOut_ = true;
                lock.unlock();
                std::this_thread::sleep_for(wait);  // no byte this time, held as they all are
                return 0;
            }
            handOut_ = false;
        } else if (mode_ == Mode::Trickle) {
            arrive();
            if (arrived_ <= position_) {
                // Until the next bytes arrive (within the wait): the read hands them out.
                const auto until = std::min(lastArrival_ + kEvery, Steady::now() + wait);
                lock.unlock();
                std::this_thread::sleep_until(until);
                lock.lock();
                arrive();
                if (arrived_ <= position_) return 0;
            }
        }
        std::int64_t n = std::min<std::int64_t>(size, (mode_ == Mode::Trickle ? arrived_ : this->size()) - position_);
        if (mode_ == Mode::SlowHandOut) n = std::min(n, kLittle);
        std::memcpy(buffer, bytes_.data() + position_, std::size_t(n));
        position_ += n;
        return int(n);
    }
    bool seek(std::int64_t offset) override {
        std::lock_guard lock(mutex_);
        if (offset < 0 || offset > size()) return false;
        position_ = offset;
        if (mode_ == Mode::Trickle) arrived_ = std::max(arrived_, offset);  // the bytes come from there
        return true;
    }
    std::int64_t size() override { return std::int64_t(bytes_.size()); }
    std::string failure() const override { return {}; }
    bool holdsAhead(std::int64_t bytes) override {
        std::lock_guard lock(mutex_);
        if (mode_ != Mode::Trickle) return true;
        arrive();
        return arrived_ - position_ >= bytes || arrived_ >= size();
    }
    void playingFrom(std::int64_t offset) override {
        std::lock_guard lock(mutex_);
        told_.push_back(offset);
    }

private:
    // Under the lock: the bytes come a little every tenth of a second.
    void arrive() {
        while (Steady::now() - lastArrival_ >= kEvery) {
            arrived_ = std::min(arrived_ + kLittle, size());
            lastArrival_ += kEvery;
        }
    }

    const std::string bytes_;
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Whole;
    std::int64_t position_ = 0;
    std::int64_t arrived_ = 0;
    Steady::time_point lastArrival_ = Steady::now();
    bool handOut_ = false;
    std::vector<std::int64_t> told_;
};

// Keeps each stall report besides what the recording delegate keeps.
class StallRecordingDelegate : public media_test::RecordingDecoderDelegate {
public:
    void decoderModuleStallChange(KSDecoderModule&, bool stalled) override {
        std::lock_guard lock(mutex_);
        stalls_.push_back(stalled);
    }
    std::vector<bool> stalls() const {
        std::lock_guard lock(mutex_);
        return stalls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<bool> stalls_;
};

// The key frames of the clip's pictures by the file's own index: their times and byte offsets.
std::vector<std::pair<double, std::int64_t>> keyFrames(const std::string& path) {
    std::vector<std::pair<double, std::int64_t>> found;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return found;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* st = format->streams[video];
        for (int k = 0, n = avformat_index_get_entries_count(st); k < n; ++k) {
            const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(st), k);
            if (e->flags & AVINDEX_KEYFRAME) found.emplace_back(double(e->timestamp) * av_q2d(st->time_base), e->pos);
        }
    }
    avformat_close_input(&format);
    return found;
}

// The offset of the key frame at or before `seconds`; -1 when none.
std::int64_t keyFrameAt(const std::vector<std::pair<double, std::int64_t>>& keys, double seconds) {
    std::int64_t at = -1;
    for (const auto& [time, pos] : keys)
        if (time <= seconds + 0.001) at = pos;
    return at;
}

// Where reading begins after a seek to `seconds` made as the decoder makes one (each played
// stream to its sample at or before it): the first byte a seek back there needs; -1 when none.
std::int64_t seekReadsFrom(const std::string& path, double seconds) {
    AVFormatContext* format = nullptr;
    std::int64_t from = -1;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) >= 0 &&
        avformat_find_stream_info(format, nullptr) >= 0) {
        for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
            if (index < 0) continue;
            const std::int64_t ts = std::int64_t(seconds / av_q2d(format->streams[index]->time_base));
            avformat_seek_file(format, index, INT64_MIN, ts, ts, 0);
        }
        AVPacket* packet = av_packet_alloc();
        if (av_read_frame(format, packet) >= 0) from = packet->pos;
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return from;
}

class DecoderByteSourceTest : public media_test::MediaTest {
protected:
    std::shared_ptr<KSDecoderModule> open(const std::shared_ptr<TestSource>& source) {
        platform::Error error;
        auto d = KSDecoderModule::decoderWithStreamPath(kAddress, &error, source);
        if (d) d->setDelegate(delegate);
        return d;
    }
    std::shared_ptr<StallRecordingDelegate> delegate = std::make_shared<StallRecordingDelegate>();
};

TEST_F(DecoderByteSourceTest, PlayingStallsOnlyWhileTheSourceHoldsLessThanATenthOfASecondAhead) {
    // Playing at the clock's pace runs dry twice, each time fed 10 KiB a second (a fifth of the
    // clip's bit rate or less), each read waiting a tenth of a second between: first from bytes
    // all held but slow to come out (a busy decoder's wait, no stall), then from bytes that arrive
    // that slowly (a stall, until the rest has come).
    const std::string bytes = fileBytes(clipPath());
    ASSERT_GT(double(bytes.size()) / kClipSeconds, 5.0 * 10 * TestSource::kLittle) << "the clip's bit rate";
    auto source = std::make_shared<TestSource>(bytes);
    auto d = open(source);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->startDecode(), 0);

    struct Phase {
        const char* name;
        TestSource::Mode mode;
        bool stalls;
    };
    for (const Phase phase : {Phase{"held, slow to come out", TestSource::Mode::SlowHandOut, false},
                              Phase{"arriving slowly", TestSource::Mode::Trickle, true}}) {
        SCOPED_TRACE(phase.name);
        // From bytes all held and read at once, until the queue is full.
        source->setMode(TestSource::Mode::Whole);
        ASSERT_TRUE(waitFor([&] { return delegate->videoFrames > 0 && d->isWaitingForRoom(); }, 30));
        const std::size_t stallsBefore = delegate->stalls().size();
        source->setMode(phase.mode);
        // The queue runs dry; from then on the picture on screen is overdue again and again as
        // each late one comes. A second of the present thread's passes (their time reports come
        // every fifth) is judged after the queue is first seen dry.
        ASSERT_TRUE(waitFor([&] { return d->queuedFrameCount() == 0; }, 30)) << d->queuedFrameCount() << " queued";
        const std::size_t reportsWhenDry = delegate->timeReports().size();
        const bool judged = waitFor(
            [&] { return delegate->stalls().size() > stallsBefore || delegate->timeReports().size() >= reportsWhenDry + 10; },
            30);
        ASSERT_TRUE(judged);
        if (phase.stalls) {
            EXPECT_TRUE(d->isStalled());
            EXPECT_EQ(delegate->stalls(), (std::vector<bool>{true})) << "one stall";
        } else {
            EXPECT_TRUE(delegate->stalls().empty()) << "a stall with the bytes held";
            EXPECT_FALSE(d->isStalled());
        }
    }
    // The rest comes: the stall ends and the clip plays to its end.
    const int shown = delegate->videoFrames;
    source->setMode(TestSource::Mode::Whole);
    ASSERT_TRUE(waitFor([&] { return delegate->endOfStream > 0; }, 60));
    EXPECT_EQ(delegate->stalls(), (std::vector<bool>{true, false}));
    EXPECT_GT(delegate->videoFrames, shown);
    d->close();
}

TEST_F(DecoderByteSourceTest, TheSourceHearsWhereTheKeyFrameOfThePictureShownBegins) {
    // The clock moves by a picture's interval with each picture shown up to a stop, then stands:
    // playing holds on the first picture past the stop while reading goes on, past the next key
    // frame. The source last heard of the key frame at or before the picture shown (by the file's
    // own index, with the sound at its time), not of the newest one read: on the way forward,
    // and after a seek back.
    const std::string path = clipPath();
    const auto keys = keyFrames(path);
    ASSERT_GE(keys.size(), 5u);
    ASSERT_NEAR(keys[1].first, 1.0, 0.001) << "a key frame a second";
    auto source = std::make_shared<TestSource>(fileBytes(path));
    source->setMode(TestSource::Mode::Whole);
    media_test::ManualClock clock;  // outlives the decoder's threads
    std::atomic<double> stopAt{0};
    delegate->onVideo = [&](const KSVideoFrameYUV& f) {
        if (f.position() < stopAt) clock.now.fetch_add(1.0 / 25);
    };
    auto d = open(source);
    ASSERT_TRUE(d);
    d->setClock(clock.source());
    ASSERT_EQ(d->startDecode(), 0);
    struct Step {
        const char* name;
        double seekTo;  // -1: no seek
        double stop;
        std::size_t key;  // the key frame at or before the picture held on
    };
    // (A picture at a key frame's own time is held too: the sound up to it lies before it.)
    for (const Step step : {Step{"on to 1.5 s", -1, 1.5, 1}, Step{"on to 3 s", -1, 3.0, 3},
                            Step{"a seek back to 1.5 s", 1.5, 1.7, 1}}) {
        SCOPED_TRACE(step.name);
        stopAt = step.stop;
        const std::size_t shownBefore = delegate->videoPositions().size();
        if (step.seekTo >= 0) d->setPosition(step.seekTo);
        // A clock stopped (at the start, by a seek) starts once it has moved past the picture.
        ASSERT_TRUE(waitFor(
            [&] {
                if (delegate->videoPositions().size() == shownBefore) clock.tick();
                const auto shown = delegate->videoPositions();
                return shown.size() > shownBefore && shown.back() >= step.stop;
            },
            30))
            << delegate->videoPositions().size() << " shown";
        const double held = delegate->videoPositions().back();
        ASSERT_LT(held, step.stop + 0.05) << "held on the first picture past the stop";
        ASSERT_TRUE(waitFor([&] { return source->position() > keys[step.key + 1].second; }, 30))
            << "read past the next key frame";
        // Once a time report carries the held picture, the source has been told where it plays.
        const std::size_t reports = delegate->timeReports().size();
        ASSERT_TRUE(waitFor([&] { return delegate->timeReports().size() > reports + 1; }, 30));
        EXPECT_EQ(delegate->timeReports().back(), held);
        EXPECT_EQ(delegate->videoPositions().back(), held);
        ASSERT_FALSE(source->told().empty());
        EXPECT_EQ(keyFrameAt(keys, held), keys[step.key].second);
        // A seek back to the picture reads from its key frame and from the sound at that time,
        // which the interleaved file may hold before it (and, for a picture at a key frame's
        // own time, from the key frame before, where the sound's sample starts a little
        // earlier): all of that is told. Nothing farther back, nor the newest key frame read.
        const std::int64_t told = source->told().back();
        const std::int64_t needed = seekReadsFrom(path, held);
        ASSERT_GT(needed, 0);
        EXPECT_LE(told, needed) << "a seek back to " << held << " s reads from " << needed;
        EXPECT_LE(told, keys[step.key].second);
        EXPECT_GE(told, keys[step.key - 1].second) << "nothing before the key frame before it";
    }
    d->close();
}

}  // namespace decoder_byte_source
