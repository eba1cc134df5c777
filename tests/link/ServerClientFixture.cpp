/*
 * Gives each test its own simulated server and a network map that leads the product's hosts to it,
 * so requests can use the real base URLs. SetUp starts the server first because the mapping needs
 * its port; TearDown undoes the process-wide settings.
 */
#include "ServerClientFixture.h"

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "link/KSRequestManagerHooks.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "support/ServerSimMapping.h"

std::string ServerClientFixture::hostOf(const char* baseUrl) { return testing_support::hostOf(baseUrl); }

void ServerClientFixture::SetUp() {
    TestHome::SetUp();
    ASSERT_TRUE(server.start());
    // The way the demo reaches the simulator: DASHCAM_CONNECT_TO, read by the network map.
    const std::string mapping = testing_support::serverSimMapping(server.port());
    setenv("DASHCAM_CONNECT_TO", mapping.c_str(), 1);
    // Must follow setenv: a map built earlier would not know the new mapping.
    platform::NetworkMap::resetShared();
    // One entry a comma-separated host of the mapping.
    ASSERT_EQ(platform::NetworkMap::shared().entries().size(),
              static_cast<std::size_t>(std::count(mapping.begin(), mapping.end(), ',') + 1));
    KSRequestManagerHooks::shared().analyticsSwitch = [this](bool inChina) { analyticsSwitches.push_back(inChina); };
    KSRequestManagerHooks::shared().isChinaSerialNumber = [this] { return chinaSerial; };
}

void ServerClientFixture::TearDown() {
    // Comes first, while the hooks and the server are still there for requests under way.
    platform::HttpClient::shared().cancelAll();
    platform::HttpClient::setTimeoutScale(1.0);
    // The hooks capture this fixture and must not outlive it.
    KSRequestManagerHooks::shared().analyticsSwitch = {};
    KSRequestManagerHooks::shared().isChinaSerialNumber = {};
    server.stop();
    unsetenv("DASHCAM_CONNECT_TO");
    TestHome::TearDown();
}

std::optional<sim::ServerSim::Request> ServerClientFixture::lastRequest(const std::string& path) const {
    auto all = server.requests();
    // Searched from the end, so the newest request to a path wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->path == path) return *it;
    }
    return std::nullopt;
}

std::string ServerClientFixture::hostOfLast(const std::string& path) const {
    auto r = lastRequest(path);
    return r ? r->host : std::string();
}
