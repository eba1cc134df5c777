#pragma once
// The firmware screens against both simulators: the maker's server (release record and image)
// and the camera (upload, update command, reports on the event socket), with every install of
// the app, launched as a returning user through testing_support::AppHarness; the screens are
// pushed in the app's own tab bar. Virtual clock for the screens' timers; real waits for the
// network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KSCarCameraTabBarController.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareBackgroundDownload.h"
#include "firmware/KSFirmwareStore.h"
#include "foundation/DDUserData.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSRequestManager.h"
#include "link/KSRequestManagerHooks.h"
#include "link/KSSocketServer.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FirmwareService.h"
#include "sim/server/ServerSim.h"
#include "support/AppHarness.h"
#include "support/ServerSimMapping.h"
#include "support/TestHome.h"

namespace firmware_e2e {

using platform::TestDriver;

class FirmwareE2EFixture : public testing_support::TestHome {
protected:
    static constexpr const char* kSerial = "ZU800ACN201605040001";

    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::NetworkInterfaces::setCurrentWiFi(
            std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::RunLoop::main().setVirtualTime(true);
        // The live view under the screens in tab 2 would ask, once linked, to change the
        // camera's Wi-Fi password over them: answered beforehand, as a returning user has.
        DDUserData::sharedAPPConfig().setIsChangeWifiPassword(true);

        ASSERT_TRUE(harness.launchToTabBar());
        // The camera as the live view leaves it known once linked: after the launch, so the
        // square in front at launch has no camera to offer a firmware for over the screens.
        auto& d = platform::UserDefaults::standard();
        d.setString(KSRequestManager::kSerialNumberKey, kSerial);
        d.setString(KSFirmwareVersion::kCameraVersionKey, "V-0.08.002");
        window = harness.window();
        tabs = harness.tabBar();
        navs = harness.tabNavigations();
        ASSERT_EQ(navs.size(), 5u);
        TestDriver::settle();
    }

    void TearDown() override {
        tabs.reset();
        navs.clear();
        window.reset();
        firmware.reset();
        harness.stop();
        TestHome::TearDown();
    }

    static bool pumpUntil(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
        return platform::RunLoop::main().runUntil([&] {
            TestDriver::settle();
            return pred();
        }, limit);
    }
    static void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
        TestDriver::settle();
    }
    void push(std::size_t tab, const std::shared_ptr<platform::ViewController>& screen) {
        tabs->setSelectedIndex(tab);
        navs[tab]->pushViewController(screen, false);
        TestDriver::settle();
    }
    // A PNG of the window into the test output folder: DASHCAM_TEST_OUTPUT when given, else
    // test-output/firmware_e2e in the build folder.
    void screenshot(const std::string& name) {
        TestDriver::settle();
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        std::filesystem::path dir = given && *given ? std::filesystem::path(given)
                                                    : std::filesystem::path(DASHCAM_BINARY_DIR) / "test-output" / "firmware_e2e";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        EXPECT_TRUE(platform::Renderer::writePNG(platform::Renderer::renderView(*window, 2), (dir / (name + ".png")).string()));
    }
    static std::string textOf(const char* id) {
        auto* v = TestDriver::find(id);
        return v ? TestDriver::text(*v) : std::string("<missing ") + id + ">";
    }
    // As the detail screen and the app store them.
    void storeDownloaded(const std::string& version, bool withFile) {
        server.setFirmwareVersion(version);
        auto record = KSFirmwareObject::modelWithDictionary(server.firmwareRecord(kSerial));
        record.setDownloadedFileName(KSFirmwareStore::fileNameForUrl(*record.firmwareUrl()));
        record.setSave(true);
        KSFirmwareStore::storeDownloadedRecord(record);
        if (withFile) {
            auto image = server.firmwareImage();
            platform::writeFileAtomically(*KSFirmwareStore::downloadedFilePath(record), image);
        }
    }

    testing_support::AppHarness harness;
    sim::CameraSim& camera = harness.camera;
    sim::ServerSim& server = harness.server;
    std::unique_ptr<sim::FirmwareService> firmware = std::make_unique<sim::FirmwareService>(camera);
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::vector<std::shared_ptr<KSBaseNavigationController>> navs;
};

}  // namespace firmware_e2e
