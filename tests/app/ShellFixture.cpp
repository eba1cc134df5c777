#include "ShellFixture.h"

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

namespace {
std::string hostOf(const char* baseUrl) {
    std::string s = baseUrl;
    s = s.substr(s.find("://") + 3);
    return s.substr(0, s.find('/'));
}

void resetServices() {
    platform::Application::resetShared();
    platform::Picture::clearCache();
    platform::ImageLoader::resetShared();
    platform::LocalNotificationCenter::resetShared();
    platform::NetworkStatusMonitor::resetShared();
    platform::QQService::reset();
    platform::WeChatService::reset();
    platform::WeiboService::reset();
    platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
    platform::NetworkInterfaces::setAddressesOverride(std::nullopt);
    platform::Reachability::setSimulatedStatus(std::nullopt);
    KSCarCameraTabBarController::resetRootHooks();
    AppDelegate::setDownloadedMediaReset(nullptr);
    KSRequestManager::resetShared();
    DDUserData::resetShared();
    JJScreenControl::resetShared();
    QuickNoteView::resetQueue();  // a toast left queued would outlive the test's main loop
}
}  // namespace

void ShellFixture::SetUp() {
    TestHome::SetUp();
    tabBarLook_ = platform::TabBar::appearance();
    navigationBarLook_ = platform::NavigationBar::appearance();
    barButtonLook_ = platform::BarButtonItem::appearance();
    resetServices();
    ASSERT_TRUE(server.start());
    std::string connectTo;
    for (const char* base : {KSRequestManager::kChinaBaseUrl, KSRequestManager::kUsBaseUrl,
                             KSRequestManager::kIpLocationBaseUrl, KSRequestManager::kLogBaseUrl}) {
        if (!connectTo.empty()) connectTo += ",";
        connectTo += hostOf(base) + ":80=127.0.0.1:" + std::to_string(server.port());
    }
    setenv("DASHCAM_CONNECT_TO", connectTo.c_str(), 1);
    platform::NetworkMap::resetShared();
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    joinCameraWiFi(false);
    platform::RunLoop::main().setVirtualTime(true);
}

void ShellFixture::TearDown() {
    platform::HttpClient::shared().cancelAll();
    app.reset();
    resetServices();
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
