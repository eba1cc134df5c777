#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/KSRequestManager.h"
#include "platform/RunLoop.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

// A fresh home with the maker's server simulated on loopback: the server client's host names
// are sent to it through the network map, and its hooks record what they are told.
class ServerClientFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps the main loop until pred holds (a few seconds at most).
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(5000));
    }
    // The host a request to path went to (the Host header), from the last such request.
    std::string hostOfLast(const std::string& path) const;
    std::optional<sim::ServerSim::Request> lastRequest(const std::string& path) const;

    static std::string hostOf(const char* baseUrl);

    sim::ServerSim server;
    std::vector<bool> analyticsSwitches;  // what the analytics hook was told, in order
    bool chinaSerial = false;             // what the serial-number hook answers
};
