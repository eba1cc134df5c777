/*
 * Plays sample buffers through an audio queue into a capturing sink and compares what arrived with
 * what was queued; separate tests cover the paced silent sink, the WAV sink and the choice between
 * them. A buffer is allocated by a queue, filled, enqueued, played after start() and handed back
 * through the callback, which may enqueue it again. The tests wait for that callback before they
 * look at the samples, because playing happens on the queue's own thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Data.h"
#include "platform/media/AudioQueue.h"
#include "platform/media/AudioSink.h"
#include "platform/media/NullAudioSink.h"
#include "platform/media/WavAudioSink.h"
#include "support/CaptureAudioSink.h"
#include "support/TestHome.h"

namespace {

using platform::AudioFormat;
using platform::AudioQueue;
using platform::AudioSink;

// The buffers the queue's thread hands back, in order, and a wait for them. The wait's limit
// only keeps a broken queue from hanging the run.
struct HandedBack {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<AudioQueue::Buffer*> buffers;
    // The tests declare this object before the queue, so it is destroyed after the queue whose
    // callback refers to it.
    void add(AudioQueue::Buffer* b) {
        {
            std::lock_guard lock(mutex);
            buffers.push_back(b);
        }
        cv.notify_all();
    }
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        // Asks for at least n, so buffers that came back before the call count too.
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return buffers.size() >= n; });
    }
    std::vector<AudioQueue::Buffer*> copy() {
        std::lock_guard lock(mutex);
        return buffers;
    }
};

class AudioQueueTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        captured_ = std::make_shared<testing_support::CapturedAudio>();
        // Installed before a test makes its queue, as the samples the tests compare are read from
        // captured_.
        sinkGuard_ = testing_support::CaptureAudioSink::install(captured_);
    }
    void TearDown() override {
        sinkGuard_.reset();
        TestHome::TearDown();
    }
    // Two bytes a sample: three samples set byteSize to 6 of the 64 allocated. The size is not
    // checked against the buffer, so the caller must allocate enough.
    static void fill(AudioQueue::Buffer* b, const std::vector<std::int16_t>& samples) {
        std::memcpy(b->audioData, samples.data(), samples.size() * 2);
        b->byteSize = static_cast<std::uint32_t>(samples.size() * 2);
    }
    std::vector<std::int16_t> samples() { return captured_->copy(); }
    std::shared_ptr<testing_support::CapturedAudio> captured_;
    std::shared_ptr<void> sinkGuard_;
};

TEST_F(AudioQueueTest, PlaysBuffersInOrderAndHandsThemBackOnItsOwnThread) {
    HandedBack returned;
    // Starts true and is only ever lowered, so it means something only once waitFor() has shown
    // that the callback ran.
    std::atomic<bool> onOtherThread{true};
    const auto testThread = std::this_thread::get_id();
    auto queue = AudioQueue::newOutput({8000, 1}, [&](AudioQueue&, AudioQueue::Buffer* b) {
        if (std::this_thread::get_id() == testThread) {
            onOtherThread = false;
        }
        returned.add(b);
    });
    ASSERT_TRUE(queue);
    auto* a = queue->allocateBuffer(64);
    auto* b = queue->allocateBuffer(64);
    fill(a, {1, 2, 3});
    fill(b, {4, 5});
    ASSERT_TRUE(queue->enqueueBuffer(a));
    ASSERT_TRUE(queue->enqueueBuffer(b));
    EXPECT_EQ(queue->queuedBufferCount(), 2u);
    EXPECT_TRUE(samples().empty()) << "nothing plays before start";
    queue->start();
    ASSERT_TRUE(returned.waitFor(2));
    EXPECT_EQ(returned.copy(), (std::vector<AudioQueue::Buffer*>{a, b}));
    EXPECT_TRUE(onOtherThread);
    EXPECT_EQ(samples(), (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
}

TEST_F(AudioQueueTest, VolumeAboveUnityClampsInsteadOfWrapping) {
    HandedBack back;
    auto queue = AudioQueue::newOutput({8000, 2}, [&](AudioQueue&, AudioQueue::Buffer* b) { back.add(b); });
    ASSERT_TRUE(queue);
    queue->setVolume(2.0);
    auto* b = queue->allocateBuffer(64);
    // Three stereo frames at volume 2: 1000 becomes 2000, while 20000 becomes 40000 and must stop
    // at 32767. Wrapped to 16 bits it would turn into -25536, a loud crack.
    fill(b, {1000, -1000, 20000, -20000, 32767, -32768});
    queue->enqueueBuffer(b);
    queue->start();
    ASSERT_TRUE(back.waitFor(1));
    EXPECT_EQ(samples(), (std::vector<std::int16_t>{2000, -2000, 32767, -32768, 32767, -32768}));
}

TEST_F(AudioQueueTest, RefusesForeignOversizedAndQueuedBuffers) {
    // No callback is given, and none is needed, since neither queue is started.
    auto queue = AudioQueue::newOutput({8000, 1}, nullptr);
    auto other = AudioQueue::newOutput({8000, 1}, nullptr);
    ASSERT_TRUE(queue && other);
    EXPECT_EQ(queue->allocateBuffer(0), nullptr);
    auto* mine = queue->allocateBuffer(16);
    auto* theirs = other->allocateBuffer(16);
    EXPECT_FALSE(queue->enqueueBuffer(theirs));
    EXPECT_FALSE(queue->enqueueBuffer(nullptr));
    // One byte more than was allocated. Refusing it must leave the buffer free, because it is
    // accepted below as soon as the size fits.
    mine->byteSize = 17;
    EXPECT_FALSE(queue->enqueueBuffer(mine));
    mine->byteSize = 16;
    EXPECT_TRUE(queue->enqueueBuffer(mine));
    EXPECT_FALSE(queue->enqueueBuffer(mine)) << "already queued";
    EXPECT_FALSE(queue->freeBuffer(mine)) << "a queued buffer stays";
    queue->stop();
    EXPECT_EQ(queue->queuedBufferCount(), 0u);
    // Stopping took the buffer out of the queue, so it can be freed now; the second try is refused
    // because the queue no longer has it.
    EXPECT_TRUE(queue->freeBuffer(mine));
    EXPECT_FALSE(queue->freeBuffer(mine));
}

TEST_F(AudioQueueTest, StopDropsQueuedBuffersWithoutCallbacksAndCanStartAgain) {
    HandedBack back;
    auto queue = AudioQueue::newOutput({8000, 1}, [&](AudioQueue&, AudioQueue::Buffer* b) { back.add(b); });
    auto* b = queue->allocateBuffer(16);
    fill(b, {7, 7});
    queue->enqueueBuffer(b);
    // The queue has not been started yet, so the 7s cannot have been played before they are
    // dropped.
    queue->stop();
    EXPECT_EQ(queue->queuedBufferCount(), 0u);
    queue->start();
    // Buffers play in order: once the one queued after the start has come back, a buffer that
    // survived the stop would have played and come back before it.
    auto* c = queue->allocateBuffer(16);
    fill(c, {9});
    ASSERT_TRUE(queue->enqueueBuffer(c));
    ASSERT_TRUE(back.waitFor(1));
    EXPECT_EQ(back.copy(), std::vector<AudioQueue::Buffer*>{c});
    EXPECT_EQ(samples(), std::vector<std::int16_t>{9});
    std::lock_guard lock(captured_->mutex);
    // There is a single start() in this test, so the first of the two opens came before it, when
    // the queue was made ready.
    EXPECT_EQ(captured_->opens, 2) << "stop closes the sink, start opens it again";
}

TEST_F(AudioQueueTest, RefillingFromTheCallbackKeepsTheQueueGoing) {
    HandedBack back;
    std::atomic<int> played{0};
    auto queue = AudioQueue::newOutput({8000, 1}, [&](AudioQueue& q, AudioQueue::Buffer* b) {
        // The buffer goes out first with 0. The first callback writes 1, the ninth writes 9, and
        // the tenth finds played at 10 and stops refilling: ten plays, 0 to 9. The queue must
        // count the buffer as no longer queued by the time it calls back, or enqueueBuffer() would
        // refuse it.
        if (++played < 10) {
            b->byteSize = 2;
            reinterpret_cast<std::int16_t*>(b->audioData)[0] = static_cast<std::int16_t>(played.load());
            q.enqueueBuffer(b);
        }
        // Added after the refill, so when ten have come back the last sample is already captured.
        back.add(b);
    });
    auto* b = queue->allocateBuffer(2);
    fill(b, {0});
    queue->enqueueBuffer(b);
    queue->start();
    ASSERT_TRUE(back.waitFor(10));
    EXPECT_EQ(samples(), (std::vector<std::int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(AudioSinkTest, PacedSinkPlaysOnTheWallClock) {
    platform::NullAudioSink sink;
    EXPECT_FALSE(sink.open({0, 1}, nullptr));
    ASSERT_TRUE(sink.open({1000, 1}, nullptr));
    std::vector<std::int16_t> second(1000);
    // The count is in frames: 1000 of them at 1000 a second make one second of sound.
    sink.write(second.data(), 1000);
    // The wide margin leaves room for a slow machine: half a second may pass before this check
    // fails.
    EXPECT_GT(sink.bufferedSeconds(), 0.5) << "one second written does not play at once";
    EXPECT_LE(sink.bufferedSeconds(), 1.0);
    sink.pause();
    const double paused = sink.bufferedSeconds();
    // If the clock still ran, these 30 ms would take about 0.03 off the buffered time.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_DOUBLE_EQ(sink.bufferedSeconds(), paused) << "a paused sink does not play";
    sink.close();
    EXPECT_EQ(sink.bufferedSeconds(), 0.0);
}

TEST(AudioSinkTest, KindsFromTheEnvironmentText) {
    EXPECT_TRUE(dynamic_cast<platform::NullAudioSink*>(AudioSink::make("null").get()));
    EXPECT_TRUE(dynamic_cast<platform::NullAudioSink*>(AudioSink::make("bogus").get()));
    // An unknown kind, or a WAV kind without a path, falls back to the silent sink instead of
    // giving none.
    EXPECT_TRUE(dynamic_cast<platform::NullAudioSink*>(AudioSink::make("wav:").get()));
    auto kept = AudioSink::make("wav:/tmp/x.wav");
    auto* w = dynamic_cast<platform::WavAudioSink*>(kept.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->path(), "/tmp/x.wav");
}

TEST(AudioSinkTest, WavFileHoldsTheHeaderAndTheSamples) {
    const std::string dir = testing_support::makeTempDir("wav");
    const std::string path = dir + "/out.wav";
    {
        // The inner scope destroys the sink, so the file is finished before it is read back.
        platform::WavAudioSink sink(path);
        ASSERT_TRUE(sink.open({22050, 2}, nullptr));
        const std::int16_t s[] = {1, -1, 300, -300};
        // Two stereo frames, which are four samples or 8 bytes after the 44 bytes of header.
        sink.write(s, 2);
    }
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 44u + 8u);
    // WAV numbers are stored with the lowest byte first.
    auto u32 = [&](std::size_t at) {
        return (*bytes)[at] | (*bytes)[at + 1] << 8 | (*bytes)[at + 2] << 16 | (*bytes)[at + 3] << 24;
    };
    EXPECT_EQ(std::memcmp(bytes->data(), "RIFF", 4), 0);
    // The RIFF size leaves out the first 8 bytes of the file: 52 - 8 = 44.
    EXPECT_EQ(u32(4), 36u + 8u);
    EXPECT_EQ(std::memcmp(bytes->data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(24), 22050u);
    // Bytes a second: 22050 frames of 2 channels with 2 bytes each, 88200.
    EXPECT_EQ(u32(28), 22050u * 4u);
    EXPECT_EQ(u32(40), 8u);
    std::int16_t back[4];
    std::memcpy(back, bytes->data() + 44, 8);
    EXPECT_EQ(back[2], 300);
    EXPECT_EQ(back[3], -300);

    // Constructing a sink on a path that cannot be written is allowed; the failure and its
    // description come from open().
    platform::WavAudioSink bad(dir + "/missing/folder/out.wav");
    platform::Error error;
    EXPECT_FALSE(bad.open({8000, 1}, &error));
    EXPECT_FALSE(error.description.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
