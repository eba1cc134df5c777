#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/OrderedWork.h"

namespace {

// Jobs from several threads: each thread's jobs run in the order it asked for them, never two
// at once, and the count of pending jobs comes back to nothing.
TEST(OrderedWorkTest, JobsFromManyThreadsRunOneAtATimeInTheirOrder) {
    constexpr int kThreads = 4, kJobs = 200;
    platform::OrderedWork work("ordered test");
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::vector<int>> seen(kThreads);  // touched by the work's thread only
    std::vector<std::thread> askers;
    for (int t = 0; t < kThreads; ++t) {
        askers.emplace_back([&, t] {
            for (int i = 0; i < kJobs; ++i)
                work.async([&, t, i] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    seen[t].push_back(i);
                    running.fetch_sub(1);
                });
        });
    }
    for (auto& a : askers) a.join();
    work.stop();  // runs what is queued, then joins
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(work.idle());
    EXPECT_EQ(work.pending(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kJobs)) << t;
        for (int i = 0; i < kJobs; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

// A job counts while it is queued or running, and what it held is gone before the next runs.
TEST(OrderedWorkTest, PendingCountsQueuedAndRunningJobsAndCapturesGoFirst) {
    platform::OrderedWork work("pending test");
    std::promise<void> started, release;
    auto releaseFuture = release.get_future().share();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watched = token;
    bool tokenGoneBeforeNext = false;
    work.async([&started, releaseFuture, token = std::move(token)] {
        started.set_value();
        releaseFuture.wait();
    });
    work.async([&] { tokenGoneBeforeNext = watched.expired(); });
    started.get_future().wait();
    EXPECT_EQ(work.pending(), 2);
    EXPECT_FALSE(work.idle());
    release.set_value();
    work.stop();
    EXPECT_TRUE(tokenGoneBeforeNext);
    EXPECT_TRUE(work.idle());
}

// Stopping runs what is queued; later jobs are dropped and released at once; stopping again
// (and the destructor) does nothing more.
TEST(OrderedWorkTest, StopRunsWhatIsQueuedThenDropsLaterJobs) {
    std::atomic<int> ran{0};
    auto work = std::make_unique<platform::OrderedWork>("stop test");
    std::promise<void> release;
    auto gate = release.get_future().share();
    work->async([gate, &ran] {
        gate.wait();
        ++ran;
    });
    for (int i = 0; i < 10; ++i) work->async([&ran] { ++ran; });
    std::thread stopper([&] { work->stop(); });
    release.set_value();
    stopper.join();
    EXPECT_EQ(ran, 11);
    EXPECT_TRUE(work->isStopped());

    auto held = std::make_shared<int>(2);
    std::weak_ptr<int> watched = held;
    work->async([held = std::move(held), &ran] { ++ran; });
    EXPECT_TRUE(watched.expired()) << "a dropped job lets go of what it held";
    EXPECT_TRUE(work->idle());
    work->stop();
    work.reset();
    EXPECT_EQ(ran, 11);
}

}  // namespace
