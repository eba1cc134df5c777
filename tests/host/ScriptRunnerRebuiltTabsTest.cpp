// The script runner while the app rebuilds the tab bar's buttons under a step waiting for the
// bar: the rebuild lands on the loop's turn that the runner's reachability check runs, after
// it found the bar, so the button it found is dropped by the app right before it is looked at.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "host/ScriptHost.h"
#include "host/ScriptRunner.h"
#include "platform/RunLoop.h"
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

}  // namespace
