#include "support/AppHarness.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/SharedState.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "root/AppRoot.h"
#include "support/ServerSimMapping.h"

namespace testing_support {

void AppHarness::resetSharedInstances() {
    // A background block of the app (the link noting the camera's network name, say) may still
    // be using a shared instance: it finishes before the instances go.
    platform::BackgroundQueue::global().waitIdle();
    platform::SharedState::resetAll();
    // What a test may set that is no shared instance: the phone's Wi-Fi, addresses and
    // reachability, and the pictures read so far.
    platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
    platform::NetworkInterfaces::setAddressesOverride(std::nullopt);
    platform::Reachability::setSimulatedStatus(std::nullopt);
    platform::Picture::clearCache();
}

bool AppHarness::start() {
    stop();
    started_ = true;
    tabBarLook_ = platform::TabBar::appearance();
    navigationBarLook_ = platform::NavigationBar::appearance();
    barButtonLook_ = platform::BarButtonItem::appearance();
    resetSharedInstances();
    EXPECT_TRUE(camera.start()) << "camera-sim starts";
    EXPECT_TRUE(server.start()) << "server-sim starts";
    if (::testing::Test::HasFailure()) return false;
    mapAddresses();
    AppRoot::installAll();
    return true;
}

void AppHarness::mapAddresses() {
    // As the demo maps them: through the environment, read by the address map and the web engine.
    std::string mapping = camera.connectToMapping() + "," + serverSimMapping(server.port());
    // The https pages: their certificate is trusted only through the CA file handed to the app.
    if (server.httpsPort() > 0) {
        mapping += ",faq-cn.dashcam-cloud.example:443=127.0.0.1:" + std::to_string(server.httpsPort());
        setenv("DASHCAM_CA_FILE", server.caFile().c_str(), 1);
    }
    setenv("DASHCAM_CONNECT_TO", mapping.c_str(), 1);
    platform::NetworkMap::resetShared();
    platform::NetworkMap::setLoopbackOnly(true);
}

bool AppHarness::launch() {
    app = AppRoot::launchApp();
    return app != nullptr;
}

bool AppHarness::launchToTabBar() {
    storeReturningUser();
    if (!launch()) return false;
    platform::TestDriver::settle();
    return tabBar() != nullptr;
}

std::shared_ptr<platform::Window> AppHarness::window() const { return app ? app->window() : nullptr; }

std::shared_ptr<KSCarCameraTabBarController> AppHarness::tabBar() const {
    auto w = window();
    return w ? std::dynamic_pointer_cast<KSCarCameraTabBarController>(w->rootViewController()) : nullptr;
}

std::vector<std::shared_ptr<KSBaseNavigationController>> AppHarness::tabNavigations() const {
    std::vector<std::shared_ptr<KSBaseNavigationController>> out;
    if (auto tabs = tabBar())
        for (const auto& c : tabs->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<KSBaseNavigationController>(c)) out.push_back(nav);
    return out;
}

void AppHarness::stop() {
    if (!started_) return;
    started_ = false;
    platform::HttpClient::shared().cancelAll();
    platform::HttpClient::setTimeoutScale(1);
    app.reset();
    platform::Application::resetShared();
    AppRoot::resetInstalls();
    resetSharedInstances();
    unsetenv("DASHCAM_CONNECT_TO");
    unsetenv("DASHCAM_CA_FILE");
    platform::NetworkMap::resetShared();
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
    server.stop();
    camera.stop();
    platform::TabBar::appearance() = tabBarLook_;
    platform::NavigationBar::appearance() = navigationBarLook_;
    platform::BarButtonItem::appearance() = barButtonLook_;
}

void AppHarness::storeReturningUser() {
    auto& record = DDUserData::sharedAPPConfig();
    record.setLastestVersion(platform::Bundle::buildVersion());
    record.setIsBeforeLaunchedApp(true);
    record.setStringServiceAppConfigCache(std::nullopt);
    record.savedata();
    DDUserData::resetShared();
}

}  // namespace testing_support
