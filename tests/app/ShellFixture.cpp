#include "ShellFixture.h"

#include "support/ServerSimMapping.h"
#include "support/ShellServices.h"

#include <stdlib.h>

#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/JJScreenControl.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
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


void ShellFixture::SetUp() {
    TestHome::SetUp();
    tabBarLook_ = platform::TabBar::appearance();
    navigationBarLook_ = platform::NavigationBar::appearance();
    barButtonLook_ = platform::BarButtonItem::appearance();
    testing_support::resetShellServices();
    ASSERT_TRUE(server.start());
    setenv("DASHCAM_CONNECT_TO", testing_support::serverSimMapping(server.port()).c_str(), 1);
    platform::NetworkMap::resetShared();
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    joinCameraWiFi(false);
    platform::RunLoop::main().setVirtualTime(true);
}

void ShellFixture::TearDown() {
    platform::HttpClient::shared().cancelAll();
    app.reset();
    testing_support::resetShellServices();
    platform::TabBar::appearance() = tabBarLook_;
    platform::NavigationBar::appearance() = navigationBarLook_;
    platform::BarButtonItem::appearance() = barButtonLook_;
    server.stop();
    unsetenv("DASHCAM_CONNECT_TO");
    platform::NetworkMap::resetShared();
    TestHome::TearDown();
}

void ShellFixture::launch() {
    app = std::make_shared<AppDelegate>();
    platform::Application::shared().setDelegate(app);
    ASSERT_TRUE(platform::Application::shared().launch());
}

void ShellFixture::storeRecord(std::optional<std::string> lastestVersion, bool isBeforeLaunchedApp,
                               std::optional<std::string> splashCache) {
    auto& record = DDUserData::sharedAPPConfig();
    record.setLastestVersion(std::move(lastestVersion));
    record.setIsBeforeLaunchedApp(isBeforeLaunchedApp);
    if (splashCache) record.setStringServiceAppConfigCache(std::move(splashCache));
    record.savedata();
    DDUserData::resetShared();
}

void ShellFixture::advance(double seconds) {
    platform::RunLoop::main().advance(
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
}

void ShellFixture::joinCameraWiFi(bool joined) {
    if (joined) {
        platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_1234"), std::string("a4:2b:b0:c1:22:33")));
        platform::NetworkInterfaces::setAddressesOverride(
            std::vector<platform::InterfaceAddress>{{"en0", 4, "192.168.1.33", true}});
    } else {
        platform::NetworkInterfaces::setCurrentWiFi(std::nullopt);
        platform::NetworkInterfaces::setAddressesOverride(std::vector<platform::InterfaceAddress>{});
    }
}

std::size_t ShellFixture::splashRequests() const {
    std::size_t n = 0;
    for (const auto& r : server.requests())
        if (r.path == "/splash/screen") ++n;
    return n;
}

std::string ShellFixture::lastSplashQuery() const {
    std::string query;
    for (const auto& r : server.requests())
        if (r.path == "/splash/screen") query = r.query;
    return query;
}
