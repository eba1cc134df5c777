#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "media/KSAudioFrame.h"
#include "media/KSFrameQueue.h"
#include "media/KSVideoFrameYUV.h"

// The hand-overs between the decoder's read and present threads. A waiter records what it saw
// when it returned; the test thread waits until the waiter is waiting (it asks its stop
// condition, under the queue's lock, just before it sleeps), changes the queue step by step and
// only then releases it, so a waiter that returned too early is caught whatever the timing.
namespace {

// A stop condition that answers false and tells when it is first asked.
struct Asked {
    std::promise<void> first;
    std::atomic<bool> told{false};
    std::function<bool()> condition() {
        return [this] {
            if (!told.exchange(true)) first.set_value();
            return false;
        };
    }
    void waitUntilAsked() { first.get_future().wait(); }
};

std::shared_ptr<KSMediaFrame> sound(double seconds) {
    auto f = std::make_shared<KSAudioFrame>();
    f->setDuration(seconds);
    return f;
}

std::shared_ptr<KSMediaFrame> pictureFrame() { return std::make_shared<KSVideoFrameYUV>(); }

void popHead(KSFrameQueue& q) { q.popIfHead(q.head()); }

std::shared_ptr<KSMediaFrame> pictureFrame(int width, int height) {
    auto f = std::make_shared<KSVideoFrameYUV>();
    f->setWidth(width);
    f->setHeight(height);
    return f;
}

// The queue is full at a count of frames or at their bytes, whichever comes first, and the
// reader goes on once it is below half of both.
TEST(FrameQueueTest, AFullQueueHoldsTheReaderUntilItHasDrainedBelowHalfOfBothBounds) {
    constexpr std::size_t k1080p = 1920 * 1080 * 3 / 2;
    struct Case {
        const char* name;
        int width, height;
        KSFrameQueue::Room room;
        int atLimit;         // pictures the reader passes with no wait
        int stillWaitingAt;  // the reader still waits with this many left; one fewer lets it go
    };
    const Case cases[] = {
        {"small pictures meet the count", 16, 16, {4, 1u << 20}, 4, 2},
        {"1080p pictures meet the bytes long before the count", 1920, 1080, {256, 4 * k1080p}, 4, 2},
        {"720p pictures meet the bytes first, then drain below half of them", 1280, 720, {8, 5'000'000}, 3, 2},
        {"a picture larger than the bytes goes alone", 1920, 1080, {256, 1u << 20}, 0, 1},
    };
    for (const auto& c : cases) {
        KSFrameQueue q;
        for (int i = 0; i < c.atLimit; ++i) q.push(pictureFrame(c.width, c.height));
        q.waitForRoom(c.room, [] { return false; });  // at the limit: no wait
        q.push(pictureFrame(c.width, c.height));
        const std::size_t pictureBytes = KSVideoFrameYUV::packedLength(c.width, c.height);
        EXPECT_EQ(q.byteCount(), (c.atLimit + 1) * pictureBytes) << c.name;
        std::atomic<bool> stepsDone{false};
        Asked asked;
        auto reader = std::async(std::launch::async, [&] {
            q.waitForRoom(c.room, asked.condition());
            return std::make_pair(q.count(), stepsDone.load());
        });
        asked.waitUntilAsked();
        EXPECT_TRUE(q.isWaitingForRoom()) << c.name;
        while (q.count() > std::size_t(c.stillWaitingAt)) popHead(q);
        stepsDone = true;
        popHead(q);
        const auto [left, afterSteps] = reader.get();
        EXPECT_EQ(left, std::size_t(c.stillWaitingAt - 1)) << c.name;
        EXPECT_TRUE(afterSteps) << c.name << ": the reader went on before the queue was below half";
        EXPECT_EQ(q.byteCount(), left * pictureBytes) << c.name;
    }
}

TEST(FrameQueueTest, ClearingOrStoppingReleasesTheReader) {
    KSFrameQueue q;
    for (int i = 0; i < 6; ++i) q.push(pictureFrame());
    auto cleared = std::async(std::launch::async, [&] { q.waitForRoom({4}, [] { return false; }); });
    q.clear();
    cleared.get();
    for (int i = 0; i < 6; ++i) q.push(pictureFrame());
    std::atomic<bool> stop{false};
    auto stopped = std::async(std::launch::async, [&] { q.waitForRoom({4}, [&] { return stop.load(); }); });
    stop = true;
    q.wake();
    stopped.get();
    EXPECT_EQ(q.count(), 6u);
}

TEST(FrameQueueTest, AWaiterForAnyFrameWakesAtTheFirstFrame) {
    KSFrameQueue q;
    auto waiter = std::async(std::launch::async, [&] {
        q.waitForFrames([] { return false; });
        return q.count();
    });
    q.push(sound(0.02));
    EXPECT_GE(waiter.get(), 1u);
}

// A waiter for pictures lets a little sound gather (it goes on with the next picture) and wakes
// for a picture, or for a tenth of a second of sound on its own.
TEST(FrameQueueTest, AWaiterForPicturesWakesAtAPictureOrAtSoundWorthAWake) {
    struct Case {
        const char* name;
        double soundBefore;  // seconds of sound pushed in 30 ms frames before the last push
        bool lastIsPicture;
    };
    const Case cases[] = {{"a picture after a little sound", 0.06, true},
                          {"sound passing a tenth of a second", 0.09, false}};
    for (const auto& c : cases) {
        KSFrameQueue q;
        std::atomic<bool> stepsDone{false};
        Asked asked;
        auto waiter = std::async(std::launch::async, [&] {
            q.waitForFrames(asked.condition(), true);
            return stepsDone.load();
        });
        asked.waitUntilAsked();
        for (double s = 0; s < c.soundBefore - 1e-9; s += 0.03) q.push(sound(0.03));
        stepsDone = true;
        q.push(c.lastIsPicture ? pictureFrame() : sound(0.03));
        EXPECT_TRUE(waiter.get()) << c.name << ": woken before the frame that ends the wait";
    }
}

TEST(FrameQueueTest, StoppingReleasesAWaiterForFrames) {
    KSFrameQueue q;
    q.push(sound(0.02));
    std::atomic<bool> stop{false};
    auto waiter = std::async(std::launch::async, [&] {
        q.waitForFrames([&] { return stop.load(); }, true);
        return q.count();
    });
    stop = true;
    q.wake();
    EXPECT_EQ(waiter.get(), 1u) << "the little sound is still there";
}

TEST(FrameQueueTest, TakenSoundNoLongerCountsTowardsAWake) {
    KSFrameQueue q;
    for (int i = 0; i < 4; ++i) q.push(sound(0.02));
    while (q.count() > 0) popHead(q);
    q.push(sound(0.02));  // 0.02 s queued now, not 0.1 s
    std::atomic<bool> stop{false};
    auto waiter = std::async(std::launch::async, [&] {
        q.waitForFrames([&] { return stop.load(); }, true);
        return stop.load();
    });
    stop = true;
    q.wake();
    EXPECT_TRUE(waiter.get()) << "woke for 0.02 s of sound";
}

}  // namespace
