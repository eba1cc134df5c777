/*
 * Gives the settings tests a launched app, a simulated server and helpers that tap and look as a
 * user would. SetUp() starts the harness and puts network, clock and region into a known state; a
 * test may then change region or language, and calls launch() before any helper that reaches for
 * the window or the tabs. Screens are found through the tab bar controller, while alerts and
 * toasts are found by walking the views of all windows. The main loop runs on virtual time, so
 * helpers advance the clock instead of sleeping.
 */
#pragma once
// The settings tab end to end: the app started as the executable starts it (the tab roots and
// hooks the composition root installs), the maker's server simulated on loopback, driven by taps.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "album/KSSegmentedViewController.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSLiveViewSettingsHooks.h"
#include "settings/KSSettingRootTableViewController.h"
#include "sim/server/ServerSim.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/AppHarness.h"
#include "support/ServerSimMapping.h"
#include "support/TestHome.h"

namespace settings_e2e {

using platform::TestDriver;

class SettingsFixture : public testing_support::TestHome {
protected:
    // The base class goes first and the harness second; the rest adjusts what they set up.
    // Reachability reports Wi-Fi while no current network is given, which is the state of a phone
    // with no camera. If the harness does not start, the fatal failure keeps the test body from
    // running.
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(std::nullopt);
        platform::RunLoop::main().setVirtualTime(true);
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
    }
    // The preferred languages are static state that a test may have changed, so they are emptied
    // here or the next test would inherit them.
    void TearDown() override {
        harness.stop();
        platform::Localization::setPreferredLanguages({});
        TestHome::TearDown();
    }
    // A returning user's launch, as the executable launches the app.
    void launch() {
        // Stored before the launch, because the app must find a returning user's data when it
        // starts.
        testing_support::AppHarness::storeReturningUser();
        ASSERT_TRUE(harness.launch());
        TestDriver::settle();
    }
    // Needs a launched app with a window. Gives null when the root controller is of another class,
    // which tapTab() turns into a test failure.
    std::shared_ptr<KSCarCameraTabBarController> tabs() const {
        return std::dynamic_pointer_cast<KSCarCameraTabBarController>(app->window()->rootViewController());
    }
    // The index counts from zero, so 3 is the fourth tab, the one settingsNav() reads. A failed
    // assertion leaves only this helper; the calling test goes on.
    void tapTab(int index) {
        ASSERT_TRUE(tabs());
        auto* button = tabs()->tabBar().buttonAt(index);
        ASSERT_TRUE(button);
        ASSERT_TRUE(TestDriver::tap(*button));
        settleAnimations();
    }
    // Does not need the tab to be selected. With fewer than four tabs at() throws.
    platform::NavigationController* settingsNav() const {
        return dynamic_cast<platform::NavigationController*>(tabs()->viewControllers().at(3).get());
    }
    // Null means either that there is no top screen or that it is of another class, so a test can
    // use the result as a type check.
    template <class T>
    std::shared_ptr<T> top() const {
        auto* c = settingsNav()->topViewController();
        return c ? std::dynamic_pointer_cast<T>(c->shared_from_this()) : nullptr;
    }
    // Takes the bottom of the stack, so it still finds the root while other screens cover it.
    std::shared_ptr<KSSettingRootTableViewController> root() const {
        return std::dynamic_pointer_cast<KSSettingRootTableViewController>(settingsNav()->viewControllers().front());
    }
    // Lets animations end on the virtual clock.
    static void settleAnimations() {
        platform::RunLoop::main().advance(std::chrono::seconds(1));
        TestDriver::settle();
    }
    // The answer is taken before the final settling, so it tells whether the condition was met
    // within the limit, not what the screen looks like afterwards.
    static bool waitFor(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
        bool ok = platform::RunLoop::main().runUntil(pred, limit);
        TestDriver::settle();
        return ok;
    }
    static std::string L(const std::string& key) { return platform::Localization::string(key); }
    static bool shows(const std::string& text) {
        // The whole text must match; part of a longer label does not count.
        for (const auto& t : TestDriver::visibleTexts())
            if (t == text) return true;
        return false;
    }
    // Walks depth first and keeps the last visible alert it meets, so with two showing, the one
    // later in window and view order is returned. A visible alert's own subviews are not searched.
    static DDAlertView* alert() {
        DDAlertView* found = nullptr;
        std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
            for (auto& sub : v.subviews()) {
                if (auto* a = dynamic_cast<DDAlertView*>(sub.get()); a && a->isVisible()) found = a;
                else walk(*sub);
            }
        };
        for (auto* w : platform::Window::allWindows()) walk(*w);
        return found;
    }
    // Taps an alert's button by its text, as a finger would.
    static bool tapAlertButton(const std::string& key) {
        // Without an alert nothing is tapped, so the same words elsewhere on the screen cannot be
        // hit by mistake. The argument is a key of the language table, not the text.
        if (!alert()) return false;
        bool ok = TestDriver::tapText(L(key));
        settleAnimations();
        return ok;
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        std::function<void(const platform::View&)> walk = [&](const platform::View& v) {
            for (auto& sub : v.subviews()) {
                if (auto* t = dynamic_cast<QuickNoteView*>(sub.get())) out.push_back(t->textLabel().text());
                walk(*sub);
            }
        };
        for (auto* w : platform::Window::allWindows()) walk(*w);
        return out;
    }
    // Whether a toast with the text shows within five seconds of the virtual clock (toasts
    // queue behind each other).
    bool toastShows(const std::string& text) const {
        // 50 rounds of 100 ms make the five seconds. Each round looks before it advances, so a
        // toast already on screen is found without moving the clock.
        for (int i = 0; i < 50; ++i) {
            for (const auto& t : toasts())
                if (t == text) return true;
            platform::RunLoop::main().advance(std::chrono::milliseconds(100));
            TestDriver::settle();
        }
        return false;
    }
    static void screenshot(const std::string& name) {
        namespace fs = std::filesystem;
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        // An unset and an empty variable are treated alike: both fall back to a folder in the
        // build directory.
        fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "settings_e2e";
        fs::create_directories(dir);
        platform::Renderer::screenshotScreen((dir / name).string());
    }
    int requests(const std::string& path) const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }

    // Must stay declared before the two references below, which bind to its members. Because app
    // is a reference, app.reset() in a test clears the harness's own pointer.
    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    std::shared_ptr<AppDelegate>& app = harness.app;
};

}  // namespace settings_e2e
