// The base screens with the real camera link: camera events come from the camera simulator
// through the event socket, and the hooks are the ones the app installs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "album/KSCarCameraHighlightVideoCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraLoopVideoCollectionViewController.h"
#include "album/KSMediaDetailImageViewController.h"
#include "album/KSMediaDetailViewController.h"
#include "album/KSSegmentedViewController.h"
#include "firmware/FirmwareUpdateViewController.h"
#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/LGTipsView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSCarCameraSettingController.h"
#include "settings/KSWiFiSettingViewController.h"
#include "sim/camera/CameraSim.h"
#include "sim/camera/FirmwareService.h"
#include "firmware/KSFirmwareStore.h"
#include "platform/Data.h"
#include "platform/UserDefaults.h"

#include <zlib.h>
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::TestDriver;

namespace {

class BaseScreensE2ETest : public testing_support::TestHome {
protected:
    using Delegate = AppDelegate;

    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        onCameraWiFi(true);
        platform::RunLoop::main().setVirtualTime(true);
        ASSERT_TRUE(harness.launchToTabBar());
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
        harness.stop();
        TestHome::TearDown();
    }

    static void onCameraWiFi(bool on) {
        if (on)
            platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        else
            platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("HomeNet"), std::string("10:20:30:40:50:60")));
    }
    static bool pumpUntil(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::seconds(3));
    }
    static void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
    }
    void connectEventSocket() {
        // The socket keeps the block and calls it again at every reconnection.
        auto connected = std::make_shared<bool>(false);
        KSSocketServer::sharedSocketServer().startConnectSocket([connected](bool ok) { *connected = ok; });
        ASSERT_TRUE(pumpUntil([&] { return *connected && camera.events().connectionCount() == 1; }));
    }
    void show(std::size_t tab, std::vector<std::shared_ptr<platform::ViewController>> stack) {
        tabs->setSelectedIndex(tab);
        navs[tab]->setViewControllers(std::move(stack), false);
        TestDriver::settle();
    }
    std::size_t overlays() const {
        std::size_t n = 0;
        for (auto& v : window->subviews())
            if (dynamic_cast<LGTipsView*>(v.get())) ++n;
        return n;
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        for (auto& v : window->subviews())
            if (auto* t = dynamic_cast<QuickNoteView*>(v.get())) out.push_back(t->textLabel().text());
        return out;
    }

    testing_support::AppHarness harness;
    sim::CameraSim& camera = harness.camera;
    std::shared_ptr<Delegate>& appDelegate = harness.app;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::vector<std::shared_ptr<KSBaseNavigationController>> navs;
};

}  // namespace

TEST_F(BaseScreensE2ETest, CameraEventsFromTheSimulatorReachTheVisibleScreen) {
    connectEventSocket();
    auto settingsRoot = navs[3]->viewControllers().front();
    auto settings = std::make_shared<KSCarCameraSettingController>();
    show(3, {settingsRoot, settings});

    // Busy, then done.
    camera.events().push(sim::CameraSim::eventXml("3020", "8"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 1; }));
    EXPECT_EQ(settings->tipsView()->superview(), window.get());
    camera.events().push(sim::CameraSim::eventXml("3020", "9"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 0; }));

    // Busy again, then the camera drops the link: the overlay goes, the user is told, the
    // command client gives the camera up and the settings stack goes back to its root.
    camera.events().push(sim::CameraSim::eventXml("3020", "8"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 1; }));
    ASSERT_TRUE(KSHTTPCommandSever::shareHttpSever().isConnect());
    camera.events().dropConnections();
    ASSERT_TRUE(pumpUntil([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), std::vector<std::string>{platform::Localization::string("app_disconnect_camera")});
    EXPECT_EQ(overlays(), 0u);
    EXPECT_FALSE(KSHTTPCommandSever::shareHttpSever().isConnect());
    advance(0.5);
    EXPECT_EQ(navs[3]->viewControllers().size(), 1u);
    EXPECT_EQ(tabs->selectedIndex(), 3u);
}

TEST_F(BaseScreensE2ETest, LeavingTheCameraWiFiReturnsToTheLiveViewTab) {
    auto wifi = std::make_shared<KSWiFiSettingViewController>();
    show(3, {navs[3]->viewControllers().front(), wifi});

    // Still on the camera's Wi-Fi: nothing moves.
    KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
    platform::NotificationCenter::defaultCenter().post(DDBaseViewController::kNetworkChangedNotification);
    advance(0.5);
    EXPECT_EQ(tabs->selectedIndex(), 3u);
    EXPECT_EQ(navs[3]->viewControllers().size(), 2u);

    onCameraWiFi(false);
    platform::NotificationCenter::defaultCenter().post(DDBaseViewController::kNetworkChangedNotification);
    advance(0.5);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    EXPECT_EQ(navs[3]->viewControllers().size(), 1u);
}

// A downloaded, verified firmware image for the upload screen, and the camera's side of it.
// The image lands whole, by a rename, as a finished download does: an upload screen of an
// earlier case may still be checking the same file on its own thread, and a file cut while it
// reads would rightly be forgotten as damaged.
void stageFirmwareImage(sim::CameraSim& camera, std::unique_ptr<sim::FirmwareService>& service) {
    if (!service) service = std::make_unique<sim::FirmwareService>(camera);
    const std::string path = KSFirmwareStore::folderPath() + "/K27.bin.gz";
    const std::string part = path + ".staging";
    gzFile f = gzopen(part.c_str(), "wb");
    const std::string image = "DASHCAM-K27 FIRMWARE V-0.08.003\nimage";
    gzwrite(f, image.data(), static_cast<unsigned>(image.size()));
    gzclose(f);
    std::filesystem::rename(part, path);
    KSFirmwareObject record;
    record.setFirmwareCode("V-0.08.003");
    record.setDownloadedFileName("K27.bin.gz");
    record.setMd5Code(platform::md5Hex(*platform::readFile(path)));
    record.setSave(true);
    KSFirmwareStore::storeDownloadedRecord(record);
}

TEST_F(BaseScreensE2ETest, TheNineCameraBoundScreensAndTheirOwnReactions) {
    std::unique_ptr<sim::FirmwareService> firmwareService;
    auto stageFirmwareImage = [&] { ::stageFirmwareImage(camera, firmwareService); };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<DDBaseViewController>()> make;
        bool bound;
        bool followsLostLink;  // toast and pop on a lost link
        bool followsWiFi;      // back to the live view when the camera's Wi-Fi is gone
    };
    struct OwnSettings : KSCarCameraSettingController {};  // subclasses count too
    auto photo = [](bool canPop, bool share) {
        auto s = std::make_shared<KSMediaDetailImageViewController>(std::nullopt, share);
        s->setCanPopWithBase(canPop);
        return s;
    };
    std::vector<Case> cases = {
        {"camera settings", [] { return std::make_shared<KSCarCameraSettingController>(); }, true, true, true},
        {"camera Wi-Fi", [] { return std::make_shared<KSWiFiSettingViewController>(); }, true, true, true},
        {"older firmware screen", [] { return std::make_shared<FirmwareUpdateViewController>(); }, true, true, true},
        // The upload screen runs at once: it gets a verified image, which the camera takes.
        {"firmware upload",
         [&] {
             stageFirmwareImage();
             return std::make_shared<FirmwareUploadViewController>();
         },
         true, false, true},
        {"emergency page", [] { return std::make_shared<KSCarCameraHighlightVideoCollectionViewController>(); }, true, true,
         true},
        {"trip page", [] { return std::make_shared<KSCarCameraLoopVideoCollectionViewController>(); }, true, true, true},
        {"video detail", [] { return std::make_shared<KSMediaDetailViewController>(); }, true, true, true},
        {"photo detail following the camera", [&] { return photo(true, false); }, true, true, true},
        {"photo detail sharing at once", [&] { return photo(false, true); }, true, true, true},
        {"photo detail of the local album", [&] { return photo(false, false); }, true, false, false},
        {"firmware detail", [] { return std::make_shared<KSSettingFirmwareDetailViewController>(true); }, true, true, true},
        {"subclass of camera settings", [] { return std::make_shared<OwnSettings>(); }, true, true, true},
        // The root itself is not bound; the camera page it shows reacts (toast, back to the live view).
        {"album tab root", [] { return std::make_shared<KSSegmentedViewController>(); }, false, true, true},
    };
    for (const auto& c : cases) {
        // As the live view leaves it once it has linked the camera (it starts afresh when a
        // case sends the user back to it).
        KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
        QuickNoteView::resetShared();
        KSHTTPCommandSever::shareHttpSever().setIsConnect(true);
        auto screen = c.make();
        EXPECT_EQ(screen->isCameraBoundScreen(), c.bound) << c.name;
        show(3, {navs[3]->viewControllers().front(), screen});
        platform::NotificationCenter::defaultCenter().post(
            KSCarCameraNotification::kName,
            {{KSCarCameraNotification::kTypeKey, KSCarCameraNotification::kTypeConnectFailed}});
        advance(0.5);
        EXPECT_EQ(!toasts().empty(), c.followsLostLink) << c.name;
        EXPECT_EQ(navs[3]->viewControllers().size(), c.followsLostLink ? 1u : 2u) << c.name;
        EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().isConnect(), !c.followsLostLink) << c.name;
        advance(5);

        show(3, {navs[3]->viewControllers().front(), c.make()});
        onCameraWiFi(false);
        platform::NotificationCenter::defaultCenter().post(DDBaseViewController::kNetworkChangedNotification);
        advance(0.5);
        EXPECT_EQ(tabs->selectedIndex(), c.followsWiFi ? 2u : 3u) << c.name;
        EXPECT_EQ(navs[3]->viewControllers().size(), c.followsWiFi ? 1u : 2u) << c.name;
        onCameraWiFi(true);
        advance(5);  // toasts of screens that read the camera when they load run out
    }

    // The photo detail's title says why it was opened.
    EXPECT_EQ(photo(false, false)->title(), platform::Localization::string("album_image_look"));
    EXPECT_EQ(photo(false, true)->title(), platform::Localization::string("album_photo_sampling_share"));
}

TEST_F(BaseScreensE2ETest, InstalledHooksAnswerFromTheLinkTheAlbumAndTheSettings) {
    EXPECT_TRUE(DDBaseScreenHooks::isOnCameraWiFi());
    onCameraWiFi(false);
    EXPECT_FALSE(DDBaseScreenHooks::isOnCameraWiFi());

    KSHTTPCommandSever::shareHttpSever().setIsConnect(true);
    DDBaseScreenHooks::markCameraDisconnected();
    EXPECT_FALSE(KSHTTPCommandSever::shareHttpSever().isConnect());

    platform::PhotoLibrary::shared().setAuthorizationStatus(platform::PhotoAuthorizationStatus::Denied);
    EXPECT_FALSE(DDBaseScreenHooks::albumHasAccessRights());
    platform::PhotoLibrary::shared().setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
    EXPECT_TRUE(DDBaseScreenHooks::albumHasAccessRights());

    auto settings = DDBaseScreenHooks::cameraSettingScreen();
    ASSERT_NE(dynamic_cast<KSCarCameraSettingController*>(settings.get()), nullptr);
    EXPECT_TRUE(settings->hidesBottomBarWhenPushed());
}
