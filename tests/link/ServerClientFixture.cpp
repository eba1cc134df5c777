#include "ServerClientFixture.h"

#include <stdlib.h>

#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"

std::string ServerClientFixture::hostOf(const char* baseUrl) {
    std::string s = baseUrl;
    s = s.substr(s.find("://") + 3);
    return s.substr(0, s.find('/'));
}

void ServerClientFixture::SetUp() {
    TestHome::SetUp();
    ASSERT_TRUE(server.start());
    // The way the demo reaches the simulator: DASHCAM_CONNECT_TO, read by the network map.
    std::string connectTo;
    for (const char* base : {KSRequestManager::kChinaBaseUrl, KSRequestManager::kUsBaseUrl,
                             KSRequestManager::kIpLocationBaseUrl, KSRequestManager::kLogBaseUrl}) {
        if (!connectTo.empty()) connectTo += ",";
        connectTo += hostOf(base) + ":80=127.0.0.1:" + std::to_string(server.port());
    }
    setenv("DASHCAM_CONNECT_TO", connectTo.c_str(), 1);
    platform::NetworkMap::resetShared();
    ASSERT_EQ(platform::NetworkMap::shared().entries().size(), 4u);
    KSRequestManager::resetShared();
    KSRequestManager::setAnalyticsSwitch([this](bool inChina) { analyticsSwitches.push_back(inChina); });
    KSRequestManager::setChinaSerialNumberCheck([this] { return chinaSerial; });
}

void ServerClientFixture::TearDown() {
    platform::HttpClient::shared().cancelAll();
    platform::HttpClient::setTimeoutScale(1.0);
    KSRequestManager::setAnalyticsSwitch(nullptr);
    KSRequestManager::setChinaSerialNumberCheck(nullptr);
    KSRequestManager::resetShared();
    server.stop();
    unsetenv("DASHCAM_CONNECT_TO");
    platform::NetworkMap::resetShared();
    TestHome::TearDown();
}

std::optional<sim::ServerSim::Request> ServerClientFixture::lastRequest(const std::string& path) const {
    auto all = server.requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->path == path) return *it;
    }
    return std::nullopt;
}

std::string ServerClientFixture::hostOfLast(const std::string& path) const {
    auto r = lastRequest(path);
    return r ? r->host : std::string();
}
