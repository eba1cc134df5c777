#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::RunLoop;

class RunLoopTest : public testing_support::TestHome {};

TEST_F(RunLoopTest, VirtualTimersFireInOrderAtTheirOwnTime) {
    auto& loop = RunLoop::main();
    loop.setVirtualTime(true);
    auto start = loop.now();
    std::vector<std::pair<int, RunLoop::Duration>> fired;
    loop.postAfter(2s, [&] { fired.push_back({2, loop.now() - start}); });
    loop.postAfter(1s, [&] { fired.push_back({1, loop.now() - start}); });
    loop.postAfter(3s, [&] { fired.push_back({3, loop.now() - start}); });
    loop.advance(1500ms);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 1);
    EXPECT_EQ(fired[0].second, 1s);
    loop.advance(1500ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[1].second, 2s);
    EXPECT_EQ(fired[2].second, 3s);
    EXPECT_EQ(loop.now() - start, 3s);
}

// Closing a loop at the end: what it holds is released without running, later work is dropped
// as it is handed over, and cancelling still answers.
TEST_F(RunLoopTest, ClosingDropsQueuedAndLaterWorkWithoutRunningIt) {
    RunLoop loop;
    loop.bindToCurrentThread();
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    int ran = 0;
    loop.post([sentinel, &ran] { ++ran; });
    loop.postAfter(0s, [sentinel, &ran] { ++ran; });
    int owner;
    loop.performAfter(&owner, "later", 1s, [sentinel, &ran] { ++ran; });
    const auto repeating = loop.every(1ms, [sentinel, &ran] { ++ran; });
    sentinel.reset();
    ASSERT_FALSE(watch.expired());

    loop.close();
    EXPECT_TRUE(watch.expired()) << "the queued work's captures are released by close";
    EXPECT_EQ(loop.pendingTimerCount(), 0u);

    auto late = std::make_shared<int>(0);
    std::weak_ptr<int> lateWatch = late;
    loop.post([late, &ran] { ++ran; });
    loop.performAfter(&owner, "later", 0s, [late, &ran] { ++ran; });
    late.reset();
    EXPECT_TRUE(lateWatch.expired()) << "work handed to a closed loop goes at once";
    loop.cancel(repeating);
    loop.cancelPerforms(&owner);
    EXPECT_FALSE(loop.hasPendingPerform(&owner, "later"));
    loop.runFor(20ms);
    EXPECT_EQ(ran, 0);
    loop.close();  // a second close does nothing
}

// Between two tests the main loop is replaced while another thread (the web engine's) may have
// taken the old one a moment before: what was queued still runs at the reset, and a post that
// comes after it is dropped, not written into a freed loop.
TEST_F(RunLoopTest, ALoopTakenBeforeTheResetTakesLatePostsAndDropsThem) {
    auto& old = RunLoop::main();
    old.setVirtualTime(true);
    int ran = 0;
    old.post([&ran] { ++ran; });
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> heldWatch = held;
    old.postAfter(1s, [held, &ran] { ++ran; });
    held.reset();

    RunLoop::resetShared();
    EXPECT_EQ(ran, 1) << "what was posted runs at the reset";
    EXPECT_TRUE(heldWatch.expired()) << "its timers are released";

    auto late = std::make_shared<int>(0);
    std::weak_ptr<int> lateWatch = late;
    std::thread poster([&old, &ran, late = std::move(late)]() mutable {
        old.post([late, &ran] { ++ran; });
        old.postAfter(0s, [late] {});
        late.reset();
    });
    poster.join();
    EXPECT_TRUE(lateWatch.expired()) << "a late post goes at once";
    RunLoop::main().runFor(10ms);
    EXPECT_EQ(ran, 1);
    EXPECT_NE(&RunLoop::main(), &old);
}

// Threads post to a loop while its thread closes it, directly at the end of the process or
// through the reset that retires the main loop between tests. A post either runs before the
// close or is dropped at once: none is left queued in the closed loop, where it would never run
// and never release its captures. The race is short, so it is run many times over.
TEST_F(RunLoopTest, APostRacingTheCloseRunsBeforeItOrIsDropped) {
    struct Case {
        const char* name;
        int rounds;  // a retired loop is kept for good, with its descriptors: a few rounds only
        bool retire;
    };
    const std::vector<Case> cases = {{"closed on its thread", 200, false}, {"retired by the reset", 20, true}};
    constexpr int kPosters = 4, kPosts = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < c.rounds && !HasFailure(); ++round) {
            std::unique_ptr<RunLoop> own;
            RunLoop& loop = c.retire ? RunLoop::main() : *(own = std::make_unique<RunLoop>());
            auto token = std::make_shared<int>(0);
            std::atomic<int> posted{0};
            bool closed = false;  // the loop's thread alone reads and writes these
            int ran = 0, ranAfterClose = 0;
            std::vector<std::thread> posters;
            for (int i = 0; i < kPosters; ++i)
                posters.emplace_back([&, token] {
                    for (int k = 0; k < kPosts; ++k) {
                        loop.post([token, &ran, &closed, &ranAfterClose] {
                            ++ran;
                            if (closed) ++ranAfterClose;
                        });
                        ++posted;
                    }
                });
            // Some posts run; then the loop closes, as a rule while the others still come in.
            while (posted < kPosters * kPosts / 4) std::this_thread::yield();
            loop.poll();
            while (posted < kPosters * kPosts / 2) std::this_thread::yield();
            if (c.retire)
                RunLoop::resetShared();
            else
                loop.close();
            closed = true;
            for (auto& t : posters) t.join();
            EXPECT_GT(ran, 0);
            EXPECT_EQ(token.use_count(), 1) << "a post's captures are held by the closed loop, round " << round;
            loop.poll();
            EXPECT_EQ(ranAfterClose, 0) << "round " << round;
        }
    }
}

// Every way the loop lets go of work releases the work's captures with no lock of the loop held:
// a capture's destructor may call back into the loop (a view cancelling its delayed calls, an
// object posting its last word), and the loop's lock is not recursive.
TEST_F(RunLoopTest, WorkLetGoReleasesItsCapturesOutsideTheLoopsLock) {
    using Hand = void (*)(RunLoop&, std::function<void()>);
    static int owner;
    struct Case {
        const char* name;
        Hand hand;  // hands the work over, its only copy, and has the loop let go of it
    };
    const std::vector<Case> cases = {
        {"a post that ran",
         [](RunLoop& l, std::function<void()> fn) {
             l.post(std::move(fn));
             l.poll();
         }},
        {"a timer that fired",
         [](RunLoop& l, std::function<void()> fn) {
             l.postAfter(0s, std::move(fn));
             l.poll();
         }},
        {"a cancelled timer", [](RunLoop& l, std::function<void()> fn) { l.cancel(l.postAfter(1s, std::move(fn))); }},
        {"a cancelled repeating timer",
         [](RunLoop& l, std::function<void()> fn) { l.cancel(l.every(1s, std::move(fn))); }},
        {"performs cancelled by owner",
         [](RunLoop& l, std::function<void()> fn) {
             l.performAfter(&owner, "k", 1s, std::move(fn));
             l.cancelPerforms(&owner);
         }},
        {"performs cancelled by owner and key",
         [](RunLoop& l, std::function<void()> fn) {
             l.performAfter(&owner, "k", 1s, std::move(fn));
             l.cancelPerforms(&owner, "k");
         }},
        {"a post dropped by the close",
         [](RunLoop& l, std::function<void()> fn) {
             l.post(std::move(fn));
             l.close();
         }},
        {"a timer dropped by the close",
         [](RunLoop& l, std::function<void()> fn) {
             l.postAfter(1s, std::move(fn));
             l.close();
         }},
        {"a post to a closed loop",
         [](RunLoop& l, std::function<void()> fn) {
             l.close();
             l.post(std::move(fn));
         }},
        {"a timer handed to a closed loop",
         [](RunLoop& l, std::function<void()> fn) {
             l.close();
             l.postAfter(0s, std::move(fn));
         }},
    };
    struct CallsBack {
        CallsBack(RunLoop& l, int& r) : loop(l), released(r) {}
        RunLoop& loop;
        int& released;
        ~CallsBack() {
            loop.cancel(0);
            loop.cancelPerforms(&owner);
            loop.post([] {});
            loop.postAfter(1s, [] {});
            loop.hasPendingPerform(&owner, "k");
            ++released;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        loop.setVirtualTime(true);
        int released = 0;
        c.hand(loop, [held = std::make_shared<CallsBack>(loop, released)] {});
        EXPECT_EQ(released, 1) << "the loop let go of the work";
    }
}

TEST_F(RunLoopTest, RepeatingTimerAndCancelFromItsOwnCallback) {
    auto& loop = RunLoop::main();
    loop.setVirtualTime(true);
    int count = 0;
    RunLoop::TimerId id = 0;
    id = loop.every(1s, [&] {
        if (++count == 3) loop.cancel(id);
    });
    loop.advance(10s);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, PerformsCancelByOwnerAndKey) {
    auto& loop = RunLoop::main();
    loop.setVirtualTime(true);
    int a = 0, b = 0, c = 0;
    int owner1, owner2;
    loop.performAfter(&owner1, "hide", 1s, [&] { ++a; });
    loop.performAfter(&owner1, "show", 1s, [&] { ++b; });
    loop.performAfter(&owner2, "hide", 1s, [&] { ++c; });
    EXPECT_TRUE(loop.hasPendingPerform(&owner1, "hide"));
    loop.cancelPerforms(&owner1, "hide");
    EXPECT_FALSE(loop.hasPendingPerform(&owner1, "hide"));
    loop.advance(2s);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 1);
    loop.performAfter(&owner2, "x", 1s, [&] { ++c; });
    loop.cancelPerforms(&owner2);
    loop.advance(2s);
    EXPECT_EQ(c, 1);
}

TEST_F(RunLoopTest, PostFromOtherThreadsRunsOnTheLoopThread) {
    auto& loop = RunLoop::main();
    std::atomic<int> onMain{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 25; ++k)
                loop.post([&] {
                    if (loop.isMainThread()) ++onMain;
                });
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(loop.runUntil([&] { return onMain == 100; }, 2000ms));
}

TEST_F(RunLoopTest, RealTimeTimerFiresWhileRunning) {
    auto& loop = RunLoop::main();
    bool fired = false;
    auto t0 = RunLoop::Clock::now();
    loop.postAfter(30ms, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 2000ms));
    EXPECT_GE(RunLoop::Clock::now() - t0, 30ms);
}

TEST(DispatchQueueTest, SerialQueueKeepsOrderAndBackgroundPoolDrains) {
    platform::SerialQueue q("test");
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) q.async([&order, i] { order.push_back(i); });
    q.waitIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);

    platform::BackgroundQueue pool(3);
    std::atomic<int> n{0};
    for (int i = 0; i < 100; ++i) pool.async([&] { ++n; });
    pool.waitIdle();
    EXPECT_EQ(n, 100);
}

// Stopping at the end of the process: the pool drops what waits and lets a running block end;
// a serial queue runs what is queued (a player's stop joins its threads). Both drop later work.
TEST(DispatchQueueTest, StoppingDropsOrDrainsAsEachQueueSays) {
    platform::BackgroundQueue pool(1);
    std::atomic<bool> started{false}, release{false}, finished{false}, waitingRan{false}, lateRan{false};
    pool.async([&] {
        started = true;
        while (!release) std::this_thread::yield();
        finished = true;
    });
    auto waitingCapture = std::make_shared<int>(0);
    std::weak_ptr<int> waitingWatch = waitingCapture;
    pool.async([&, waitingCapture] { waitingRan = true; });
    waitingCapture.reset();
    while (!started) std::this_thread::yield();
    std::thread stopper([&] { pool.stop(); });
    // The waiting block is dropped while the running one still runs; then it is let go.
    while (!waitingWatch.expired()) std::this_thread::yield();
    release = true;
    stopper.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(waitingRan);
    pool.async([&] { lateRan = true; });
    EXPECT_FALSE(lateRan);

    platform::SerialQueue q("stopping");
    std::vector<int> ran;
    std::atomic<bool> go{false};
    q.async([&] {
        while (!go) std::this_thread::yield();
        ran.push_back(0);
    });
    for (int i = 1; i < 4; ++i) q.async([&ran, i] { ran.push_back(i); });
    go = true;
    q.stop();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    q.async([&] { ran.push_back(9); });
    q.sync([&] { ran.push_back(9); });
    EXPECT_EQ(ran.size(), 4u);
}
