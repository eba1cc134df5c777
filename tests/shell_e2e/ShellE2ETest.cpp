// The app shell with the real tab roots: start-up as the executable does it (the higher folders'
// hooks installed, then the application delegate launched), against the maker's server
// simulated on loopback; no camera.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "album/KSSegmentedViewController.h"
#include "share/KSShareView.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/UserGuideViewController.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/JJScreenControl.h"
#include "foundation/screens/DDBaseViewController.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Home.h"
#include "platform/services/Journal.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Renderer.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Picture.h"
#include "platform/Data.h"
#include "platform/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/KSSettingRootTableViewController.h"
#include "sim/camera/CameraSim.h"
#include "sim/server/ServerSim.h"
#include "square/KSMallWebViewController.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/ServerSimMapping.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::TestDriver;

namespace {

class ShellE2ETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        platform::NetworkInterfaces::setCurrentWiFi(std::nullopt);
        platform::RunLoop::main().setVirtualTime(true);
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
    }
    void TearDown() override {
        harness.stop();
        TestHome::TearDown();
    }
    // The app launched as the executable launches it.
    void launch() {
        ASSERT_TRUE(harness.launch());
        TestDriver::settle();
    }
    // No advertisement: the splash closes at once.
    static void returningUser() { testing_support::AppHarness::storeReturningUser(); }
    std::shared_ptr<KSCarCameraTabBarController> tabs() const {
        return std::dynamic_pointer_cast<KSCarCameraTabBarController>(app->window()->rootViewController());
    }
    void tapTab(std::size_t index) {
        ASSERT_TRUE(tabs()) << app->window()->rootViewController()->className();
        auto* button = tabs()->tabBar().buttonAt(static_cast<int>(index));
        ASSERT_TRUE(button);
        ASSERT_TRUE(TestDriver::tap(*button));
        TestDriver::settle();
    }

    testing_support::AppHarness harness;
    sim::ServerSim& server = harness.server;
    sim::CameraSim& camera = harness.camera;
    std::shared_ptr<AppDelegate>& app = harness.app;
};

TEST_F(ShellE2ETest, TabsHoldTheRealRoots) {
    returningUser();
    launch();
    auto t = tabs();
    ASSERT_TRUE(t);
    EXPECT_TRUE(std::dynamic_pointer_cast<KSSquareSegmentedViewController>(t->ksSquareSegmentedViewController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<KSSegmentedViewController>(t->ksSegmentedViewController()));
    EXPECT_TRUE(t->ksCarCameraViewController());
    EXPECT_TRUE(std::dynamic_pointer_cast<KSSettingRootTableViewController>(t->ksSettingRootTableViewController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<KSMallWebViewController>(t->ksMallWebViewController()));
    // The square is shown first.
    EXPECT_EQ(t->selectedIndex(), 0u);
    EXPECT_TRUE(t->ksSquareSegmentedViewController()->isVisible());
    EXPECT_TRUE(TestDriver::find("square-segments"));
}

TEST_F(ShellE2ETest, AlbumWithoutACameraHandsOverAtOnce) {
    returningUser();
    launch();
    auto t = tabs();
    ASSERT_TRUE(t);
    tapTab(1);
    EXPECT_EQ(t->selectedIndex(), 1u);
    EXPECT_TRUE(t->ksSegmentedViewController()->isVisible());
    // No camera linked: leaving the album switches nothing and the bar keeps taking touches.
    tapTab(2);
    EXPECT_EQ(t->selectedIndex(), 2u);
    EXPECT_TRUE(t->tabBar().isUserInteractionEnabled());
    tapTab(3);
    EXPECT_EQ(t->selectedIndex(), 3u);
}

// With a camera linked in this run: entering the album puts the camera into playback mode and
// asks for its files; leaving it puts the camera back into recording mode while the bar waits.
TEST_F(ShellE2ETest, AlbumSwitchesTheCameraModeWhenEnteredAndLeft) {
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
    returningUser();
    launch();
    // What the live view stores once it linked the camera.
    KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey);
    auto t = tabs();
    ASSERT_TRUE(t);
    const auto before = camera.requests().size();
    tapTab(1);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            for (const auto& r : camera.requests())
                if (r.find("cmd=3015") != std::string::npos) return true;
            return false;
        },
        std::chrono::seconds(5)));
    auto requests = camera.requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_NE(requests[before].find("cmd=3001&par=2"), std::string::npos) << requests[before];
    // The progress overlay put over the window while the camera switched goes with the file list.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            platform::RunLoop::main().advance(std::chrono::milliseconds(50));
            return platform::ProgressHUD::find(*app->window()) == nullptr;
        },
        std::chrono::seconds(5)));

    const auto leaving = camera.requests().size();
    // The camera holds its answer to the switch back until it is let go (a time would race the
    // tap on a busy machine).
    camera.setStall("3001:1", std::chrono::seconds(60));
    tapTab(3);
    EXPECT_EQ(t->selectedIndex(), 3u);
    // The bar takes no touches until the camera answered the switch back.
    EXPECT_FALSE(t->tabBar().isUserInteractionEnabled());
    camera.releaseStalls();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return t->tabBar().isUserInteractionEnabled(); },
                                                   std::chrono::seconds(15)));
    requests = camera.requests();
    ASSERT_GT(requests.size(), leaving);
    // The first command after leaving (the album's thumbnails may still be loading) is the switch.
    auto command = std::find_if(requests.begin() + static_cast<std::ptrdiff_t>(leaving), requests.end(),
                                [](const std::string& r) { return r.rfind("/?custom=1&cmd=", 0) == 0; });
    ASSERT_NE(command, requests.end());
    EXPECT_NE(command->find("cmd=3001&par=1"), std::string::npos) << *command;
    KSSocketServer::resetShared();
    KSHTTPCommandSever::resetShared();
    platform::HttpClient::shared().cancelAll();
    camera.stop();
}

TEST_F(ShellE2ETest, InstallGuideEntryEndsTheSettingsBadge) {
    returningUser();
    launch();
    auto t = tabs();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->badgeImageView());
    EXPECT_FALSE(t->badgeImageView()->isHidden());
    tapTab(3);
    EXPECT_TRUE(t->badgeImageView()->isHidden());
    auto* row = TestDriver::find(std::string("setting-row-") + "setting_install_guide");
    ASSERT_TRUE(row);
    ASSERT_TRUE(TestDriver::tap(*row));
    EXPECT_TRUE(KSUserDefaultsUtils::boolValueWithKey(KSCarCameraTabBarController::kHaveLoadInstallGuidingKey));
    // The entry opened the install-guide list, which hides the tab bar: back to the root first.
    auto* settingsNav = dynamic_cast<platform::NavigationController*>(t->viewControllers().at(3).get());
    ASSERT_TRUE(settingsNav);
    platform::RunLoop::main().advance(std::chrono::seconds(1));  // the push ends
    TestDriver::settle();
    settingsNav->popToRootViewController(false);
    TestDriver::settle();
    tapTab(0);
    EXPECT_TRUE(t->badgeImageView()->isHidden());
}

TEST_F(ShellE2ETest, ShopPageFollowsTheRegion) {
    for (const auto& [region, url] : {std::pair{"CN", KSMallWebViewController::kChinaShopUrl},
                                      std::pair{"US", KSMallWebViewController::kWorldShopUrl}}) {
        SCOPED_TRACE(region);
        app.reset();
        platform::Application::resetShared();
        KSUserDefaultsUtils::saveValue(region, KSRequestManager::kRegionKey);
        returningUser();
        launch();
        tapTab(4);
        auto mall = std::dynamic_pointer_cast<KSMallWebViewController>(tabs()->ksMallWebViewController());
        ASSERT_TRUE(mall);
        EXPECT_EQ(mall->webURL(), url);
        ASSERT_TRUE(mall->webView());
        EXPECT_EQ(mall->webView()->url(), url);
    }
}

TEST_F(ShellE2ETest, FreshInstallWalksFromTheGuideToTheSquare) {
    launch();
    auto guide = std::dynamic_pointer_cast<UserGuideViewController>(app->window()->rootViewController());
    ASSERT_TRUE(guide);
    guide->scrollView()->setContentOffset({guide->scrollView()->bounds().width() * 3, 0});
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::tapIdentifier("guide-enter"));
    ASSERT_TRUE(TestDriver::tapIdentifier("first-launch-video-button"));
    ASSERT_TRUE(tabs());
    EXPECT_EQ(tabs()->selectedIndex(), 0u);
    EXPECT_TRUE(TestDriver::find("square-segments"));
}

// Sharing through the app: a photo of the phone's library goes to WeChat from the share sheet
// as the photo screen fills it; WeChat's outbox then holds that photo.
TEST_F(ShellE2ETest, LibraryPhotoSharedToWeChatFromTheShareSheet) {
    namespace fs = std::filesystem;
    returningUser();
    launch();  // registers the app with the share services
    tapTab(1);

    // A photo in the phone's library.
    platform::Image shot(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            shot.setPixel(x, y, {static_cast<std::uint8_t>(x * 255 / 320), static_cast<std::uint8_t>(y), 90, 255});
    std::optional<std::string> assetURL;
    platform::PhotoLibrary::shared().writeImageData(shot.jpegData(0.95), nullptr,
                                                    [&](std::optional<std::string> url, auto) { assetURL = url; });
    platform::PhotoLibrary::shared().waitIdle();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return assetURL.has_value(); }, std::chrono::seconds(3)));
    auto assets = platform::PhotoLibrary::shared().fetchAssets({*assetURL});
    ASSERT_EQ(assets.size(), 1u);
    auto photo = platform::PhotoLibrary::shared().fullResolutionImage(assets[0]);
    ASSERT_TRUE(photo);

    // The share sheet as the photo screen sets it up.
    auto& sheet = KSShareView::shareInstance();
    sheet.setShareType(0);
    sheet.setShareImage(platform::Picture::make(*photo));
    sheet.setTitle(platform::Localization::string("album_kestro_recorder_share"));
    sheet.setLabelTitle(platform::Localization::string("album_share_photo"));
    sheet.show();
    platform::RunLoop::main().advance(std::chrono::milliseconds(300));
    TestDriver::settle();
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    fs::path out = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "shell_e2e";
    fs::create_directories(out);
    EXPECT_TRUE(platform::Renderer::screenshotScreen((out / "share_sheet_library_photo.png").string()));

    auto* wechat = TestDriver::findByTag(291);
    ASSERT_TRUE(wechat);
    ASSERT_TRUE(TestDriver::tap(*wechat));
    platform::RunLoop::main().advance(std::chrono::milliseconds(300));
    TestDriver::settle();
    EXPECT_FALSE(sheet.window());

    auto lines = platform::Journal::read("wechat", "send-req");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["handedOver"], true);
    EXPECT_EQ(lines[0]["scene"], 0);
    const fs::path file = lines[0]["media"]["file"].get<std::string>();
    EXPECT_EQ(file.parent_path(), fs::path(platform::Home::root()) / "Media" / "ShareOutbox" / "wechat");
    // The outbox holds the library photo, as the JPEG WeChat was given.
    auto kept = platform::readFile(file.string());
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, photo->jpegData(1.0));
    auto decoded = platform::Image::decode(*kept);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->pixelWidth(), 320);
    ASSERT_EQ(decoded->pixelHeight(), 240);
    for (auto [x, y] : {std::pair{10, 10}, std::pair{160, 120}, std::pair{300, 230}}) {
        auto a = decoded->pixel(x, y), b = shot.pixel(x, y);
        EXPECT_NEAR(a.r, b.r, 6);
        EXPECT_NEAR(a.g, b.g, 6);
        EXPECT_NEAR(a.b, b.b, 6);
    }
}

}  // namespace

namespace {

// A screen pushed onto a tab's stack, with the base screens' own back button and a title.
class PushedBaseScreen : public DDBaseViewController {
public:
    void viewDidLoad() override {
        DDBaseViewController::viewDidLoad();
        setTitle(platform::Localization::string("setting_about"));
        baseSetDefaultNavLeftButtonIsBack();
    }
};

platform::Image screenshot(platform::Window& window, const std::string& name) {
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    std::filesystem::path dir = given && *given ? std::filesystem::path(given)
                                                : std::filesystem::path(DASHCAM_BINARY_DIR) / "test-output" / "shell_e2e";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    TestDriver::settle();
    EXPECT_TRUE(platform::Renderer::screenshot(window, path)) << path;
    auto bytes = platform::readFile(path);
    auto image = bytes ? platform::Image::decode(*bytes) : std::nullopt;
    EXPECT_TRUE(image) << path;
    return image.value_or(platform::Image());
}

platform::Rect onScreen(const platform::View& v) { return v.convertRectTo(v.bounds(), nullptr); }

// How many pixels of a rectangle (in points, screenshot at scale 2) differ clearly from a colour.
int pixelsApartFrom(const platform::Image& shot, const platform::Rect& r, platform::Image::RGBA from, int distance = 150) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.y() * 2)); y < std::min(shot.pixelHeight(), static_cast<int>(r.maxY() * 2)); ++y)
        for (int x = std::max(0, static_cast<int>(r.x() * 2)); x < std::min(shot.pixelWidth(), static_cast<int>(r.maxX() * 2)); ++x) {
            const auto p = shot.pixel(x, y);
            if (std::abs(p.r - from.r) + std::abs(p.g - from.g) + std::abs(p.b - from.b) > distance) ++n;
        }
    return n;
}

}  // namespace

// The settings root's light bar with its blue title, its seven icons, and a pushed screen's
// blue bar with its white title and back button: each stands out from what is under it.
TEST_F(ShellE2ETest, BarTitlesButtonsAndIconsCanBeSeen) {
    returningUser();
    launch();
    tapTab(3);
    auto t = tabs();
    ASSERT_TRUE(t);
    auto* nav = t->selectedViewController()->navigationController()
                    ? t->selectedViewController()->navigationController()
                    : dynamic_cast<platform::NavigationController*>(t->selectedViewController());
    ASSERT_TRUE(nav);
    auto shot = screenshot(*app->window(), "settings_root");
    ASSERT_EQ(shot.pixelWidth(), 750);
    auto& bar = nav->navigationBar();
    const platform::Rect barRect = onScreen(bar);
    const auto barColour = shot.pixel(20, static_cast<int>(barRect.midY() * 2));  // the bar's left end
    auto* title = bar.topItem()->titleView().get();
    ASSERT_TRUE(title);
    EXPECT_GT(pixelsApartFrom(shot, onScreen(*title), barColour), 40) << "the settings root's title";

    // The three large icons of the button row and the four of the list, drawn in the app's blue.
    const platform::Image::RGBA white{255, 255, 255, 255};
    for (const char* key : {"setting_recorder_setting", "setting_forum", "setting_common_problem"}) {
        auto* button = TestDriver::find(std::string("setting-button-") + key);
        ASSERT_TRUE(button) << key;
        auto* icon = TestDriver::findOfType<platform::ImageView>(button);
        ASSERT_TRUE(icon && icon->image()) << key;
        EXPECT_GT(pixelsApartFrom(shot, onScreen(*icon), white), 100) << key;
    }
    for (const char* key : {"setting_install_guide", "setting_instructions", "setting_problem_feedback", "setting_about"}) {
        auto* cell = dynamic_cast<platform::TableViewCell*>(TestDriver::find(std::string("setting-row-") + key));
        ASSERT_TRUE(cell) << key;
        ASSERT_TRUE(cell->imageView().image()) << key;
        EXPECT_GT(pixelsApartFrom(shot, onScreen(cell->imageView()), white), 30) << key;
    }

    // A screen pushed from the root: a blue bar, its title and back button in white over it.
    nav->pushViewController(std::make_shared<PushedBaseScreen>(), true);
    platform::RunLoop::main().advance(std::chrono::milliseconds(600));
    auto pushed = screenshot(*app->window(), "pushed_screen");
    const auto pushedBar = pushed.pixel(375, static_cast<int>(barRect.y() * 2) + 4);  // above the title's text
    EXPECT_GT(pixelsApartFrom(pushed, barRect, white, 300), 30000) << "a dark bar under white titles";
    auto* titleLabel = TestDriver::findByText(platform::Localization::string("setting_about"));
    ASSERT_TRUE(titleLabel);
    EXPECT_GT(pixelsApartFrom(pushed, onScreen(*titleLabel), pushedBar), 40) << "the pushed screen's title";
    auto* back = TestDriver::findByTag(DDBaseViewController::kNavTagBack);
    ASSERT_TRUE(back);
    EXPECT_GT(pixelsApartFrom(pushed, onScreen(*back), pushedBar), 20) << "the back button";
    // Its back button returns to the root, whose light bar comes back.
    ASSERT_TRUE(TestDriver::tap(*back));
    platform::RunLoop::main().advance(std::chrono::milliseconds(600));
    TestDriver::settle();
    EXPECT_EQ(nav->topViewController(), t->ksSettingRootTableViewController().get());
    auto again = screenshot(*app->window(), "settings_root_again");
    EXPECT_EQ(again.pixel(20, static_cast<int>(barRect.midY() * 2)), barColour);
}
