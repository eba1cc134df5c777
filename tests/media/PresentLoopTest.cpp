#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "media/KSMediaFrame.h"
#include "media/KSPresentLoop.h"

// The present loop's thread: starting under its thread lock, and closing that reaches a thread
// in its pause.
namespace {

struct LoopSteps {
    std::atomic<bool> closing{false};
    std::atomic<int> passes{0};
    std::promise<void> paused;  // the first pass has run: the thread goes into its pause
    std::atomic<bool> told{false};

    KSPresentLoop::Steps steps() {
        return {[this] {
                    ++passes;
                    if (!told.exchange(true)) paused.set_value();
                    return 3600.0;  // a pause no test waits out
                },
                [] { return std::shared_ptr<KSMediaFrame>(); },  // the queue has run dry
                [] { return std::optional<double>(); },
                [] { return true; },  // the input has ended: the thread pauses between passes
                [] {},
                [this] { return closing.load(); },
                [](const std::string&) {},
                nullptr};  // never holds
    }
};

TEST(PresentLoopTest, AStartThatIsNotReadyStartsNothing) {
    LoopSteps s;
    KSPresentLoop loop;
    EXPECT_FALSE(loop.start(s.steps(), [] { return false; }));
    loop.join();
    EXPECT_EQ(s.passes, 0);
}

TEST(PresentLoopTest, ASecondStartStartsNoSecondThread) {
    LoopSteps s;
    KSPresentLoop loop;
    ASSERT_TRUE(loop.start(s.steps(), [] { return true; }));
    s.paused.get_future().wait();
    bool asked = false;
    EXPECT_FALSE(loop.start(s.steps(), [&] { return asked = true; }));
    EXPECT_TRUE(asked);  // ready is still asked: the decoder's answer to a start comes from it
    s.closing = true;
    loop.wake();
    loop.join();
    EXPECT_EQ(s.passes, 1);
}

// Closing during the pause ends it at once: without the wake the thread would sleep an hour.
TEST(PresentLoopTest, AWakeEndsThePauseOfAClosingLoop) {
    LoopSteps s;
    KSPresentLoop loop;
    ASSERT_TRUE(loop.start(s.steps(), [] { return true; }));
    s.paused.get_future().wait();
    s.closing = true;
    loop.wake();
    loop.join();
    EXPECT_EQ(s.passes, 1);
    EXPECT_FALSE(loop.onPresentThread());
}

}  // namespace
