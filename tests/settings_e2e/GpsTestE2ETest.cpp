// The GPS test screen against the camera simulator: the speed messages it lists are the ones the
// camera receives over the event socket, and the list starts afresh after 100 lines.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "foundation/screens/KSBaseNavigationController.h"
#include "link/DDGPSSender.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Location.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "settings/GpsTestViewController.h"
#include "sim/camera/CameraSim.h"
#include "app/KSCarCameraTabBarController.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::TestDriver;

namespace {

// Joins three parts: replayed location fixes, the app with the GPS screen on its settings tab, and
// the camera simulator's event socket. A test calls replay before show, because showing the screen
// starts the location monitor, and connect after it, so that the reports have a socket to go over.
// What the camera received is then compared with what the screen lists.
class GpsTestE2ETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        // With virtual time a test decides when a two-second period passes by calling advance, so
        // the reports come one at a time without real waiting.
        platform::RunLoop::main().setVirtualTime(true);
    }
    void TearDown() override {
        // The fixture's own references to the screens are dropped before the harness stops, so
        // they do not keep the app's windows and controllers alive beyond it.
        nav.reset();
        window.reset();
        harness.stop();
        TestHome::TearDown();
    }
    // Fixes in m/s, one every two seconds.
    static void replay(std::vector<double> speeds) {
        platform::LocationManager::setLocationServicesEnabled(true);
        // The speeds are captured by value because the factory runs later, when the location
        // monitor starts, and replay has long returned by then.
        platform::LocationManager::setProviderFactory([speeds] {
            std::vector<platform::Location> fixes;
            for (double s : speeds) {
                platform::Location l;
                l.latitude = 22.54;
                l.longitude = 114.06;
                l.speed = s;
                fixes.push_back(l);
            }
            return std::make_unique<platform::ReplayLocationProvider>(fixes, 2s);
        });
    }
    // Runs the main loop until the condition holds and returns false if it does not within 10
    // seconds, so a missing message fails the test instead of hanging it.
    static bool pumpUntil(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(10));
    }
    // The result arrives through a callback on a later turn of the loop. A refused connection
    // leaves the flag false, and the assertion then fails once the wait is over.
    void connect() {
        bool ok = false;
        KSSocketServer::sharedSocketServer().startConnectSocket([&](bool r) { ok = r; });
        ASSERT_TRUE(pumpUntil([&] { return ok; }));
    }
    // Keeps the messages that start with "02:", in the order they arrived. Other events on the
    // same socket are left out, so the result can be compared directly with the screen's list.
    std::vector<std::string> received() {
        std::vector<std::string> out;
        for (const auto& m : camera.events().received())
            if (m.raw.rfind("02:", 0) == 0) out.push_back(m.raw);
        return out;
    }
    std::shared_ptr<GpsTestViewController> show() {
        // The app launched as the executable launches it; the screen goes onto the settings tab.
        EXPECT_TRUE(harness.launchToTabBar());
        window = harness.window();
        auto navs = harness.tabNavigations();
        // The settings tab is taken by its index, so the number of tabs is checked before reading
        // entry 3.
        if (navs.size() != 5) return nullptr;
        nav = navs[3];
        harness.tabBar()->setSelectedIndex(3);
        TestDriver::settle();
        auto gps = std::make_shared<GpsTestViewController>();
        nav->pushViewController(gps, false);
        TestDriver::settle();
        return gps;
    }
    // Splits the text into lines and drops empty ones, so the newline the list begins with is not
    // counted: "\n02:002:10" gives the single entry "02:002:10".
    static std::vector<std::string> lines(const platform::TextView& v) {
        std::vector<std::string> out;
        std::istringstream in(v.text());
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(line);
        return out;
    }

    testing_support::AppHarness harness;
    // A reference into the harness, which is therefore declared before it.
    sim::CameraSim& camera = harness.camera;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<KSBaseNavigationController> nav;
};

TEST_F(GpsTestE2ETest, ListsTheSpeedMessagesTheCameraReceives) {
    // 5, 45 and 120 km/h, then no speed.
    replay({5 / 3.6, 45 / 3.6, 120 / 3.6, -1});
    auto gps = show();  // starts the location monitor
    auto& loop = platform::RunLoop::main();
    // A step of zero lets work that is already due run without moving the clock on to the next
    // fix.
    loop.advance(0s);
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(gps->labelSpeed().text(), platform::Localization::string("setting_getting_location"));
    connect();  // the sender reports every two seconds over the event socket
    for (std::size_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(pumpUntil([&] { return received().size() >= n; })) << n;
        // No step follows the fourth message: another period could bring a fifth report and break
        // the exact comparison below.
        if (n < 4) loop.advance(2s);
    }
    loop.runFor(30ms);
    TestDriver::settle();
    // The fixes are in m/s and the messages in km/h: 45 / 3.6 = 12.5 m/s comes out as 45. The
    // missing speed is passed on as -1 and not converted to -3.6.
    const std::vector<std::string> expected{"02:001:5", "02:002:45", "02:003:120", "02:002:-1"};
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(lines(gps->textviewCommandList()), expected);
    EXPECT_EQ(gps->textviewCommandList().text().front(), '\n') << "the list begins with an empty line";
    EXPECT_EQ(gps->labelSpeed().text(), "-1 km/h");
    EXPECT_EQ(gps->labelLatitude().text(), "22.540000");
    EXPECT_EQ(gps->labelLongitude().text(), "114.060000");
    std::filesystem::create_directories(std::string(DASHCAM_BINARY_DIR) + "/test-output/settings_e2e");
    platform::Renderer::screenshotScreen(std::string(DASHCAM_BINARY_DIR) + "/test-output/settings_e2e/gps-test.png");

    // Back: the phone may lock again and the sender no longer reports to the screen.
    auto* back = dynamic_cast<platform::Button*>(gps->baseButtonItemLeft()->customView.get());
    ASSERT_TRUE(back);
    ASSERT_TRUE(TestDriver::tap(*back));
    loop.advance(1s);
    TestDriver::settle();
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The count is taken after leaving. One direct call adds one line, and the two seconds that
    // follow cover a whole reporting period, so a sender still attached would make the count more
    // than before + 1.
    const auto before = gps->commondLines();
    gps->onGpsUpdate(1, 0, 0);  // still callable, but no longer called by the sender
    loop.advance(2s);
    loop.runFor(30ms);
    EXPECT_EQ(gps->commondLines(), before + 1);
}

TEST_F(GpsTestE2ETest, AfterOneHundredAndOneLinesTheListStartsAfresh) {
    auto gps = show();
    // The limit is tested when a message comes in and not when one has been added: 101 lines stay
    // in place, and the 102nd message empties the list and becomes its first line.
    for (int i = 0; i < 101; ++i) gps->addMessage("02:001:" + std::to_string(i % 10));
    EXPECT_EQ(lines(gps->textviewCommandList()).size(), 101u);
    gps->addMessage("02:002:10");
    EXPECT_EQ(lines(gps->textviewCommandList()), std::vector<std::string>{"02:002:10"});
    EXPECT_EQ(gps->textviewCommandList().text(), "\n02:002:10");
    EXPECT_EQ(gps->commondLines(), 1);
}

}  // namespace
