#pragma once
// The square's screens against the maker's-server simulator, with every install of the app
// (testing_support::AppHarness): showSquare() launches the app as the executable does (the
// square root is its tab 0); screens shown alone go into a window of the fixture's own. The
// virtual clock for the screens' timers, real waits for the network.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/DDBaseViewController.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "sim/server/ServerSim.h"
#include "square/KSCarCameraNetworkVideoDetailViewController.h"
#include "square/KSSquareLatestTableViewController.h"
#include "square/KSSquareRecommendCollectionViewController.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/AppHarness.h"
#include "support/MainWindowDelegate.h"
#include "support/ServerSimMapping.h"
#include "support/TestHome.h"

namespace square_tests {

using platform::TestDriver;

class SquareFixture : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        setNetwork(platform::NetworkStatus::ViaWiFi);
        platform::RunLoop::main().setVirtualTime(true);
        platform::UserDefaults::standard().setString(KSRequestManager::kRegionKey, "US");
        KSRequestManager::getCurrentCountryBySystemRegion();
        // A window of the test's own for the screens shown alone; showSquare() launches the app.
        appDelegate = std::make_shared<testing_support::MainWindowDelegate>();
        window = std::make_shared<platform::Window>();
        appDelegate->mainWindow = window;
        platform::Application::shared().setDelegate(appDelegate);
    }

    // The app launched as the executable launches it, the square root in its tab 0. Again: the
    // app ends and starts afresh in the same home.
    void showSquare() {
        square.reset();
        tabs.reset();
        navs.clear();
        window.reset();
        appDelegate.reset();
        if (harness.app) {
            harness.app.reset();
            platform::Application::resetShared();
        }
        ASSERT_TRUE(harness.launchToTabBar());
        window = harness.window();
        tabs = harness.tabBar();
        navs = harness.tabNavigations();
        square = std::dynamic_pointer_cast<KSSquareSegmentedViewController>(harness.tabBar()->ksSquareSegmentedViewController());
        ASSERT_TRUE(square);
        TestDriver::settle();
    }

    void TearDown() override {
        square.reset();
        tabs.reset();
        navs.clear();
        window.reset();
        appDelegate.reset();
        harness.stop();
        TestHome::TearDown();
    }

    static void setNetwork(platform::NetworkStatus status) { platform::Reachability::setSimulatedStatus(status); }

    // The square's pages once the app shows them.
    KSSquareRecommendCollectionViewController& recommend() { return *square->recommendPage(); }
    KSSquareLatestTableViewController& latest() { return *square->latestPage(); }
    bool recommendFilled(std::size_t categories) {
        return pumpUntil([&] {
            return recommend().recommendMutableArray().size() == categories && recommend().scrollPagingView() &&
                   recommend().collectionView()->numberOfItems(0) == static_cast<int>(categories);
        });
    }
    void showLatest() {
        square->segmentedControl()->setSelectedSegmentIndex(1);
        square->segmentedControlSelected(*square->segmentedControl());
        advance(0.6);
    }
    KSCarCameraNetworkVideoDetailViewController* pushedPlayer() {
        return dynamic_cast<KSCarCameraNetworkVideoDetailViewController*>(navs[0]->topViewController());
    }
    // As a user opens a square video: the app launched, the latest page listing the one video
    // at `url` (server-sim's address), a tap on its row. The network video screen, or null.
    KSCarCameraNetworkVideoDetailViewController* openLatestVideo(const std::string& url) {
        server.setAnswer("index/latestVideo",
                         R"({"code":20000,"videoInfoData":[{"videoName":"Road clip","videoUrl":")" + url +
                             R"(","updatedTime":1497503600}]})");
        platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
        showSquare();
        EXPECT_TRUE(recommendFilled(4));
        showLatest();
        EXPECT_TRUE(pumpUntil([&] { return latest().tableView()->numberOfRows(0) == 1; }));
        EXPECT_TRUE(TestDriver::tapIdentifier("latest-row-0"));
        advance(1);
        return pushedPlayer();
    }

    static bool pumpUntil(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return platform::RunLoop::main().runUntil(
            [&] {
                TestDriver::settle();
                return pred();
            },
            limit);
    }
    static void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
        TestDriver::settle();
    }
    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            if (r.path == path) ++n;
        return n;
    }
    // A PNG of the window into build/<dir>/test-output/square (or DASHCAM_TEST_OUTPUT).
    void screenshot(const std::string& name) {
        TestDriver::settle();
        namespace fs = std::filesystem;
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "square";
        std::error_code ec;
        fs::create_directories(dir, ec);
        platform::Renderer::writePNG(platform::Renderer::renderView(*window, 2), (dir / (name + ".png")).string());
    }

    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    std::shared_ptr<testing_support::MainWindowDelegate> appDelegate;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<KSSquareSegmentedViewController> square;
    std::vector<std::shared_ptr<KSBaseNavigationController>> navs;
};

}  // namespace square_tests
