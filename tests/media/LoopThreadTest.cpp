#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "media/KSLoopThread.h"

// The decoder loops' owned thread: a start runs only when admitted, knows its thread, and joins
// the thread that ran before ahead of the loop's own preparation.
namespace {

TEST(LoopThreadTest, AStartRunsTheBodyOnItsOwnThreadOnlyWhenAdmitted) {
    KSLoopThread thread;
    std::vector<bool> ranBefore;
    bool prepared = false;
    EXPECT_FALSE(thread.start([&](bool before) { return ranBefore.push_back(before), false; },
                              [&] { prepared = true; }, [] { ADD_FAILURE() << "a refused start ran"; }));
    EXPECT_FALSE(prepared);

    std::atomic<bool> current{false};
    ASSERT_TRUE(thread.start([&](bool before) { return ranBefore.push_back(before), true; }, nullptr,
                             [&] { current = thread.isCurrent(); }));
    thread.join();
    EXPECT_TRUE(current);
    EXPECT_FALSE(thread.isCurrent());
    thread.join();  // a second join has nothing to wait for

    ASSERT_TRUE(thread.start([&](bool before) { return ranBefore.push_back(before), true; }, nullptr, [] {}));
    thread.join();
    // Only a thread started and not joined since counts as one that ran before.
    EXPECT_EQ(ranBefore, (std::vector<bool>{false, false, false}));
}

TEST(LoopThreadTest, ARestartJoinsTheThreadThatRanBeforeItPrepares) {
    KSLoopThread thread;
    std::promise<void> release;
    std::atomic<bool> firstLeft{false};
    ASSERT_TRUE(thread.start([](bool) { return true; }, nullptr, [&, gate = release.get_future().share()] {
        gate.wait();
        firstLeft = true;
    }));
    release.set_value();
    bool ranBefore = false;
    bool leftBeforePrepare = false;
    ASSERT_TRUE(thread.start([&](bool before) { return ranBefore = before, true; },
                             [&] { leftBeforePrepare = firstLeft; }, [] {}));
    EXPECT_TRUE(ranBefore);
    EXPECT_TRUE(leftBeforePrepare);
}

// The decoder's last owner can be its own loop's thread: the body then releases the loop, whose
// join hands the thread over to the process's end. Nothing may touch the freed loop afterwards
// (the address sanitizer sees a write after the body, if any, at the latest when the process's
// end joins the thread).
TEST(LoopThreadTest, ABodyThatReleasesItsOwnLoopTouchesItNoMore) {
    auto holder = std::make_shared<KSLoopThread>();
    KSLoopThread* loop = holder.get();
    auto released = std::make_shared<std::promise<void>>();  // outlives this test's frame
    auto done = released->get_future();
    ASSERT_TRUE(loop->start([](bool) { return true; }, nullptr, [&holder, released] {
        EXPECT_TRUE(holder->isCurrent());
        holder.reset();
        released->set_value();
    }));
    done.wait();
    EXPECT_FALSE(holder);
}

}  // namespace
