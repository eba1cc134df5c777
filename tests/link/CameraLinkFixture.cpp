/*
 * Gives each link test a running camera simulator and points the process-wide network settings at
 * it, then undoes those settings afterwards. A test hands a command to run, whose two callbacks
 * write into one Outcome while the main loop is pumped until either has fired. The simulator keeps
 * the requests it received, and takeRequests reads and empties that list, so each check sees just
 * its own traffic.
 */
#include "CameraLinkFixture.h"

#include "foundation/KSUserDefaultsUtils.h"
#include "link/DDGPSSender.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Location.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"

namespace link_testing {

void CameraLinkFixture::SetUp() {
    TestHome::SetUp();
    ASSERT_TRUE(camera.start());
    // The map is shared by the whole process, so it is cleared before this camera's addresses are
    // parsed into it.
    platform::NetworkMap::setLoopbackOnly(true);
    platform::NetworkMap::shared().clear();
    platform::NetworkMap::shared().parse(camera.connectToMapping());
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
    platform::LocationManager::setLocationServicesEnabled(false);
    setCardInserted(true);
}

void CameraLinkFixture::TearDown() {
    platform::HttpClient::shared().cancelAll();
    platform::HttpClient::setTimeoutScale(1);
    platform::HttpClient::setObserver(nullptr);
    camera.stop();
    platform::NetworkMap::setLoopbackOnly(std::nullopt);
    platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
    platform::NetworkInterfaces::setAddressesOverride(std::nullopt);
    TestHome::TearDown();
}

std::function<void(const nlohmann::json&)> CameraLinkFixture::onSuccess(Outcome& o) {
    // Holds a reference, so the Outcome must outlive the command. Counting the calls shows when a
    // command answers twice.
    return [&o](const nlohmann::json& v) {
        o.done = o.success = true;
        o.value = v;
        ++o.calls;
    };
}

std::function<void(const platform::Error&)> CameraLinkFixture::onFail(Outcome& o) {
    return [&o](const platform::Error& e) {
        o.done = true;
        o.success = false;
        o.error = e;
        ++o.calls;
    };
}

Outcome CameraLinkFixture::run(const std::function<void(std::function<void(const nlohmann::json&)>,
                                                        std::function<void(const platform::Error&)>)>& command) {
    Outcome o;
    command(onSuccess(o), onFail(o));
    EXPECT_TRUE(pumpUntil([&] { return o.done; })) << "no answer";
    return o;
}

bool CameraLinkFixture::pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return platform::RunLoop::main().runUntil(pred, timeout);
}

std::vector<std::string> CameraLinkFixture::takeRequests() {
    auto r = camera.requests();
    camera.clearRequests();
    return r;
}

// Writes the app's stored flag and the simulator's state together so that they agree. A test that
// wants them to differ overwrites the stored flag afterwards.
void CameraLinkFixture::setCardInserted(bool inserted) {
    KSUserDefaultsUtils::saveBoolValue(inserted, "user_default_SDCard_inserted");
    camera.setCardPresent(inserted);
}

}  // namespace link_testing
