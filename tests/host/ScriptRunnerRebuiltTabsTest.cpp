// The script runner while the app rebuilds what a step found (the tab bar's buttons, a page's
// button): the rebuild lands on the loop's turn that the runner's reachability check runs,
// after it found the view, so the view it found is dropped by the app right before it is
// looked at.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/ScriptHost.h"
#include "host/ScriptRunner.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestHome.h"

namespace {

// Time passes on the virtual clock; work the app gets from outside as the first pass ends
// (posted, so it runs on the loop's next turn).
struct HostWithArrivals : ScriptHost {
    std::function<void()> arrivingAfterFirstPass;
    bool pass(double seconds) override {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
        if (auto arriving = std::exchange(arrivingAfterFirstPass, nullptr))
            platform::RunLoop::main().post(std::move(arriving));
        return true;
    }
    std::optional<platform::Image> capture() override { return platform::Renderer::renderScreen(); }
};

// Runs `then` the first time its text is read: as a step looks for a view by its text.
struct ReadOnce : platform::View {
    explicit ReadOnce(std::function<void()> then) : View(platform::Rect(0, 0, 1, 1)), then(std::move(then)) {}
    std::string displayedText() const override {
        if (!read) {
            read = true;
            then();
        }
        return {};
    }
    std::function<void()> then;
    mutable bool read = false;
};

class ScriptRunnerRebuiltTabsTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::RunLoop::main().setVirtualTime(true);
        tabs = std::make_shared<platform::TabBarController>();
        tabs->setViewControllers({page("Square"), page("Album")});
        window = std::make_shared<platform::Window>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        tabs.reset();
        TestHome::TearDown();
    }

    static std::shared_ptr<platform::ViewController> page(const std::string& title) {
        auto vc = std::make_shared<platform::ViewController>();
        vc->tabBarItem().setTitle(title);
        auto label = std::make_shared<platform::Label>(platform::Rect(20, 40, 300, 30));
        label->setText(title + " page");
        vc->view().addSubview(label);
        return vc;
    }

    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<platform::Window> window;
};

TEST_F(ScriptRunnerRebuiltTabsTest, ATabButtonTheAppDropsAsItIsCheckedIsNotTapped) {
    // The bar takes no touches for 2 s, so the step waits and looks again after each pass.
    platform::TabBar& bar = tabs->tabBar();
    bar.setUserInteractionEnabled(false);
    platform::RunLoop::main().postAfter(std::chrono::seconds(2), [&bar] { bar.setUserInteractionEnabled(true); });
    const std::weak_ptr<platform::View> firstButton = bar.buttonAt(1)->weak_from_this();
    HostWithArrivals host;
    // The app sets its tabs again (as a change of language does): every button is made anew.
    host.arrivingAfterFirstPass = [&bar] { bar.setItems(bar.items()); };
    std::ostringstream out;
    ScriptRunner runner(host, out);
    EXPECT_EQ(runner.run(Script::parse("tab 1\nexpect \"Album page\" within 0\n", "t.script")), ScriptRunner::kPassed)
        << out.str();
    EXPECT_TRUE(firstButton.expired()) << "the first button was not dropped";
    EXPECT_NE(out.str().find("tab 1 ... 1s 2s done"), std::string::npos) << out.str();
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

// The app drops the tab button the runner found on the very turn of the loop that checks it:
// the runner's own hold keeps that button alive through the turn, so it is judged off the
// screen and neither touched as freed nor tapped; the step reports it, and lets go of it. The
// new button in its place is tapped by the next step.
TEST_F(ScriptRunnerRebuiltTabsTest, ATabButtonDroppedAsItIsCheckedIsHeldOffTheScreenAndNotTapped) {
    platform::TabBar& bar = tabs->tabBar();
    bar.setUserInteractionEnabled(false);
    const std::weak_ptr<platform::View> found = bar.buttonAt(1)->weak_from_this();
    bool heldWhenDropped = false;
    HostWithArrivals host;
    // Between the runner's second look for the button and its tap: the bar takes touches again
    // and sets its tabs anew.
    host.arrivingAfterFirstPass = [&] {
        bar.setUserInteractionEnabled(true);
        bar.setItems(bar.items());
        heldWhenDropped = !found.expired();
    };
    std::ostringstream out;
    ScriptRunner runner(host, out);
    EXPECT_EQ(runner.run(Script::parse("tab 1 within 0.1\n", "t.script")), ScriptRunner::kFailed) << out.str();
    EXPECT_TRUE(heldWhenDropped) << "the app's drop freed the button the runner was checking";
    EXPECT_TRUE(found.expired()) << "the runner kept the button after the step";
    EXPECT_NE(out.str().find("FAILED: tab 1 cannot be tapped: it is hidden or off the screen within 0.1 s"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(tabs->selectedIndex(), 0u) << "a tab was tapped";

    out.str("");
    EXPECT_EQ(runner.run(Script::parse("tab 1 within 0\nexpect \"Album page\" within 0\n", "t.script")),
              ScriptRunner::kPassed)
        << out.str();
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

// Two buttons showing "Delete" on the page, the one found first made anew in its place on the
// loop's turn after the step's look: the step never taps the other one. Given no time it fails
// on the view found gone from the screen; given time it looks again and taps the new one.
TEST_F(ScriptRunnerRebuiltTabsTest, ATapStepGoesToTheFirstFoundMadeAnewNeverToTheOtherOne) {
    struct Case {
        const char* script;
        int status;
        int newTaps;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"tap \"Delete\" within 0\n", ScriptRunner::kFailed, 0,
         "FAILED: \"Delete\" cannot be tapped: it is hidden or off the screen within 0 s"},
        {"tap \"Delete\" within 1\n", ScriptRunner::kPassed, 1, "tap \"Delete\" within 1 ... done"},
    };
    const platform::Rect firstPlace(40, 120, 240, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto page = std::make_shared<platform::View>(platform::Rect(0, 0, 375, 600));
        tabs->selectedViewController()->view().addSubview(page);
        int firstTaps = 0, otherTaps = 0, newTaps = 0;
        const auto button = [](int& taps, const platform::Rect& place) {
            auto b = std::make_shared<platform::Button>(platform::ButtonType::System, place);
            b->setTitle("Delete");
            b->addAction(platform::TouchUpInside, [&taps](platform::Control&) { ++taps; });
            return b;
        };
        page->addSubview(button(otherTaps, platform::Rect(40, 400, 240, 60)));
        page->addSubview(button(firstTaps, firstPlace));  // in front: found first
        const std::weak_ptr<platform::View> first = page->subviews().back();
        auto watch = std::make_shared<ReadOnce>([&] {
            platform::RunLoop::main().post([&] {
                const auto old = first.lock();
                const auto& subs = page->subviews();
                const auto index = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), old) - subs.begin());
                old->removeFromSuperview();
                page->insertSubview(button(newTaps, firstPlace), index);
            });
        });
        page->insertSubview(watch, 0);
        HostWithArrivals host;
        std::ostringstream out;
        ScriptRunner runner(host, out);
        EXPECT_EQ(runner.run(Script::parse(c.script, "t.script")), c.status) << out.str();
        ASSERT_TRUE(watch->read);
        EXPECT_TRUE(first.expired()) << "the button found first was not dropped";
        EXPECT_NE(out.str().find(c.shown), std::string::npos) << out.str();
        EXPECT_EQ(firstTaps, 0);
        EXPECT_EQ(otherTaps, 0) << "the other button was tapped";
        EXPECT_EQ(newTaps, c.newTaps);
        page->removeFromSuperview();
    }
}

}  // namespace
