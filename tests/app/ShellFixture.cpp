/*
 * Starts the simulators before each app-shell test, fakes the network the phone sees and puts the
 * main loop on virtual time. SetUp() doesn't launch the app, so a test can first shape what it
 * finds with storeRecord() and joinCameraWiFi(), then call launch(). The splash helpers look
 * through the server's request log afterwards.
 */
#include "ShellFixture.h"

#include "foundation/DDUserData.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/Reachability.h"

void ShellFixture::SetUp() {
    TestHome::SetUp();
    ASSERT_TRUE(harness.start());
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    joinCameraWiFi(false);
    platform::RunLoop::main().setVirtualTime(true);
}

void ShellFixture::TearDown() {
    harness.stop();
    TestHome::TearDown();
}

void ShellFixture::launch() { ASSERT_TRUE(harness.launch()); }

// An absent splashCache leaves the cached value as it was, while an absent lastestVersion is
// itself written to the record. savedata() has to run before resetShared(), because both work on
// the same shared record.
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
    // The whole path has to match, so a request for a picture under another path isn't counted.
    for (const auto& r : server.requests())
        if (r.path == "/splash/screen") ++n;
    return n;
}

// Later matches overwrite earlier ones, so the last wins. The result is empty when no splash
// request was made or when the last one had no query.
std::string ShellFixture::lastSplashQuery() const {
    std::string query;
    for (const auto& r : server.requests())
        if (r.path == "/splash/screen") query = r.query;
    return query;
}
