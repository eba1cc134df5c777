// UI scripts against the app as a user gets it (both simulators, the composition root), run
// headless in real time as `dashcam --headless --script` runs them: the paging screens turn
// by a swipe while their lists still scroll, a tab waits while the tab bar takes no touches,
// and one back step leaves screens that name their back buttons themselves. Screenshots go to
// test-output/app/.
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/HeadlessHost.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSRequestManager.h"
#include "platform/Device.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using platform::TestDriver;

class ScriptedAppTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
        // The square's first-start hint has been seen: it would lie over the pages for 5 s.
        platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
        ASSERT_TRUE(harness.launchToTabBar());
        // What the live view stores once it linked the camera, and what it learns of the card.
        KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey);
        KSUserDefaultsUtils::saveBoolValue(harness.camera.state().cardPresent, KSCarCameraCommand::kSDCardInsertedKey);
    }
    void TearDown() override {
        harness.stop();
        TestHome::TearDown();
    }

    int run(const std::string& text) {
        out.str("");
        ScriptRunner runner(host, out);
        const fs::path shots = fs::path(DASHCAM_BINARY_DIR) / "test-output" / "app";
        runner.setShotsFolder(shots.string());
        return runner.run(Script::parse(text, "t.script"));
    }
    static int selectedSegment(const std::string& id) {
        auto* segments = dynamic_cast<platform::SegmentedControl*>(TestDriver::find(id));
        return segments ? segments->selectedSegmentIndex() : -2;
    }
    static double offsetX(const std::string& id) {
        auto* scroll = dynamic_cast<platform::ScrollView*>(TestDriver::find(id));
        return scroll ? scroll->contentOffset().x : -1;
    }
    static double offsetY(const std::string& id) {
        auto* scroll = dynamic_cast<platform::ScrollView*>(TestDriver::find(id));
        return scroll ? scroll->contentOffset().y : -1;
    }

    testing_support::AppHarness harness;
    HeadlessHost host;
    std::ostringstream out;
};

TEST_F(ScriptedAppTest, TheSquaresPagesTurnBySwipeWhileTheirListsAndBannersScroll) {
    const double W = platform::Screen::bounds().width;
    ASSERT_EQ(run("expect id:square-category-0 within 30\n"
                  "expect id:square-category-0 still\n"
                  "screenshot square-swipe-0-recommend.png\n"
                  // Across the middle of the screen, over the grid: the latest page.
                  "swipe left\n"
                  "expect id:latest-row-0 within 30\n"
                  "expect id:latest-row-0 still\n"
                  "screenshot square-swipe-1-latest.png\n"),
              ScriptRunner::kPassed)
        << out.str();
    EXPECT_EQ(selectedSegment("square-segments"), 1);
    EXPECT_DOUBLE_EQ(offsetX("square-pages"), W);

    // Up and down over the latest list scrolls the list; the page stays.
    ASSERT_EQ(run("swipe up id:latest-table\nexpect id:latest-row-3 still\nscreenshot square-swipe-2-latest-scrolled.png\n"),
              ScriptRunner::kPassed)
        << out.str();
    EXPECT_GT(offsetY("latest-table"), 0);
    EXPECT_DOUBLE_EQ(offsetX("square-pages"), W);
    EXPECT_EQ(selectedSegment("square-segments"), 1);

    // Back to the first page, then its banners turn under a sideways finger, the page staying.
    ASSERT_EQ(run("swipe right\n"
                  "expect id:square-category-0 still\n"
                  "swipe left id:square-banners\n"
                  "expect id:square-banner-1 still\n"
                  "screenshot square-swipe-3-banner.png\n"),
              ScriptRunner::kPassed)
        << out.str();
    EXPECT_EQ(selectedSegment("square-segments"), 0);
    EXPECT_DOUBLE_EQ(offsetX("square-pages"), 0);
    auto* banners = dynamic_cast<platform::ScrollView*>(TestDriver::find("square-banners"));
    ASSERT_NE(banners, nullptr);
    // The swipe turned one banner; the carousel's own timer may already be turning the next.
    EXPECT_GE(banners->contentOffset().x, banners->bounds().width() - 1e-6);
}

TEST_F(ScriptedAppTest, TheAlbumsPagesTurnBySwipeAndTheTabBarWaitsForTheCamera) {
    ASSERT_EQ(run("tab 1\n"
                  "expect id:album-emergency-cell-0 within 30\n"
                  "expect id:album-emergency-cell-0 still\n"
                  "screenshot album-swipe-0-urgent.png\n"
                  "swipe left\n"
                  "expect id:album-trip-cell-0-0 within 30\n"
                  "expect id:album-trip-cell-0-0 still\n"
                  "screenshot album-swipe-1-trips.png\n"),
              ScriptRunner::kPassed)
        << out.str();
    EXPECT_EQ(selectedSegment("album-segments"), 1);
    EXPECT_DOUBLE_EQ(offsetX("album-pages"), platform::Screen::bounds().width);

    // Leaving the album switches the camera back to recording; the tab bar takes no touches
    // until the camera answers, which it holds back here.
    harness.camera.setStall("3001", std::chrono::seconds(60));
    ASSERT_EQ(run("tab 0\ntab 3 within 1\n"), ScriptRunner::kFailed) << out.str();
    EXPECT_NE(out.str().find("FAILED: tab 3 cannot be tapped: TabBar id:tab-bar takes no touches (user interaction off) within 1 s"),
              std::string::npos)
        << out.str();
    harness.camera.releaseStalls();
    ASSERT_EQ(run("tab 3 within 10\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_EQ(harness.tabBar()->selectedIndex(), 3u);
}

TEST_F(ScriptedAppTest, OneBackStepLeavesScreensThatNameTheirBackButton) {
    // The installation guide's list (id:install-guide-back) and the feedback form
    // (id:feedback-back), each left by the one back step.
    ASSERT_EQ(run("tab 3\n"
                  "tap id:setting-row-setting_install_guide\n"
                  "expect id:install-guide-row-setting_install_guiding still\n"
                  "tap id:nav.back\n"
                  "expect id:setting-row-setting_install_guide still\n"
                  "tap id:setting-row-setting_problem_feedback\n"
                  "expect id:feedback-submit still\n"
                  "tap id:nav.back\n"
                  "expect id:setting-row-setting_problem_feedback still\n"),
              ScriptRunner::kPassed)
        << out.str();
}

}  // namespace
