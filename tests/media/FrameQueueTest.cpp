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

TEST(FrameQueueTest, AFullQueueHoldsTheReaderUntilItHasDrainedBelowHalf) {
    KSFrameQueue q;
    for (int i = 0; i < 4; ++i) q.push(pictureFrame());
    q.waitForRoom(4, [] { return false; });  // at the limit: no wait
    q.push(pictureFrame());
    std::atomic<bool> stepsDone{false};
    Asked asked;
    auto reader = std::async(std::launch::async, [&] {
        q.waitForRoom(4, asked.condition());
        return std::make_pair(q.count(), stepsDone.load());
    });
    asked.waitUntilAsked();
    popHead(q);
    popHead(q);  // 3 left
    popHead(q);  // 2 left: half of the limit, still waiting
    stepsDone = true;
    popHead(q);  // 1 left: below half
    const auto [left, afterSteps] = reader.get();
    EXPECT_EQ(left, 1u);
    EXPECT_TRUE(afterSteps) << "the reader went on before the queue was below half";
}

TEST(FrameQueueTest, ClearingOrStoppingReleasesTheReader) {
    KSFrameQueue q;
    for (int i = 0; i < 6; ++i) q.push(pictureFrame());
    auto cleared = std::async(std::launch::async, [&] { q.waitForRoom(4, [] { return false; }); });
    q.clear();
    cleared.get();
    for (int i = 0; i < 6; ++i) q.push(pictureFrame());
    std::atomic<bool> stop{false};
    auto stopped = std::async(std::launch::async, [&] { q.waitForRoom(4, [&] { return stop.load(); }); });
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
