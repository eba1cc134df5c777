#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/HookSlots.h"
#include "platform/SharedState.h"
#include "platform/services/SharedSlot.h"
#include "support/TestHome.h"

namespace {

// What the resets did, in their order (main thread only).
std::vector<std::string>& ended() {
    static std::vector<std::string> log;
    return log;
}

// A service that says when it ends; `Inner` is made while `Outer` is made, as a service's
// constructor reaches another one.
struct Inner {
    ~Inner() { ended().push_back("inner"); }
};
struct Outer {
    std::shared_ptr<Inner> inner = platform::sharedSlot<Inner>().get([] { return std::make_shared<Inner>(); });
    ~Outer() { ended().push_back("outer"); }
};
struct Later {
    ~Later() { ended().push_back("later"); }
};

struct StateHooks : platform::HookSlots<StateHooks> {
    std::function<int()> answer;
};

class SharedStateTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ended().clear();
    }
};

// The newest-made goes first: Outer uses Inner (made inside Outer's making), Later is made
// after both; a slot emptied by take() is not ended again.
TEST_F(SharedStateTest, ResetsTheNewestMadeFirst) {
    platform::sharedSlot<Outer>().get([] { return std::make_shared<Outer>(); });
    platform::sharedSlot<Later>().get([] { return std::make_shared<Later>(); });
    platform::SharedState::resetAll();
    // Outer's end drops its hold on Inner, whose own reset follows: Inner ends last.
    EXPECT_EQ(ended(), (std::vector<std::string>{"later", "outer", "inner"}));
    EXPECT_EQ(platform::sharedSlot<Outer>().peek(), nullptr);
    EXPECT_EQ(platform::sharedSlot<Inner>().peek(), nullptr);
    EXPECT_EQ(platform::sharedSlot<Later>().peek(), nullptr);

    // Made again in the other order, they end in the other order.
    platform::sharedSlot<Later>().get([] { return std::make_shared<Later>(); });
    platform::sharedSlot<Inner>().get([] { return std::make_shared<Inner>(); });
    ended().clear();
    platform::SharedState::resetAll();
    EXPECT_EQ(ended(), (std::vector<std::string>{"inner", "later"}));
}

// A slot made again after a reset is a fresh instance, and the next reset empties it again;
// the end named at making runs on a reset but not on take(), and a set() instance is reset too.
TEST_F(SharedStateTest, ASlotMadeAgainAfterAResetIsResetAgain) {
    struct Counted {
        int generation = 0;
    };
    auto& slot = platform::sharedSlot<Counted>();
    int made = 0, ends = 0;
    const auto make = [&] {
        auto c = std::make_shared<Counted>();
        c->generation = ++made;
        return c;
    };
    const auto end = [&](Counted&) { ++ends; };
    EXPECT_EQ(slot.get(make, end)->generation, 1);
    EXPECT_EQ(slot.get(make, end)->generation, 1) << "made once";
    platform::SharedState::resetAll();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(slot.peek(), nullptr);
    EXPECT_EQ(slot.get(make, end)->generation, 2);
    platform::SharedState::resetAll();
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(slot.peek(), nullptr);

    slot.get(make, end);
    auto taken = slot.take();
    ASSERT_NE(taken, nullptr);
    platform::SharedState::resetAll();
    EXPECT_EQ(ends, 2) << "a taken instance is the taker's to finish";

    slot.set(std::make_shared<Counted>());
    platform::SharedState::resetAll();
    EXPECT_EQ(slot.peek(), nullptr);
    EXPECT_EQ(ends, 2);
}

// Hook slots are emptied; a reset enlisted by hand runs, moves to the newest end when enlisted
// again, and a withdrawn one (a slot that went before the process) no longer runs.
TEST_F(SharedStateTest, HooksAndHandEnlistedResets) {
    StateHooks::shared().answer = [] { return 42; };
    int key1 = 0, key2 = 0;
    platform::SharedState::enlist(&key1, [] { ended().push_back("first"); });
    platform::SharedState::enlist(&key2, [] { ended().push_back("second"); });
    platform::SharedState::enlist(&key1, [] { ended().push_back("first again"); });
    {
        platform::SharedSlot<Later> local;
        local.get([] { return std::make_shared<Later>(); });
    }
    ended().clear();
    platform::SharedState::resetAll();
    EXPECT_FALSE(StateHooks::shared().answer);
    EXPECT_EQ(ended(), (std::vector<std::string>{"first again", "second"}));
    platform::SharedState::withdraw(&key1);
    platform::SharedState::withdraw(&key2);
    ended().clear();
    platform::SharedState::resetAll();
    EXPECT_TRUE(ended().empty());
}

}  // namespace
