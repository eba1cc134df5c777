#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "sim/camera/CameraSim.h"
#include "support/TestHome.h"

namespace link_testing {

// The result of one block-path command.
struct Outcome {
    bool done = false;
    bool success = false;
    nlohmann::json value;
    platform::Error error;
    int calls = 0;
};

// A fresh camera simulator on loopback for each test, the camera's addresses mapped to it,
// the phone on the camera's Wi-Fi, and the link's singletons reset afterwards.
class CameraLinkFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    sim::CameraSim camera;

    // Blocks that record into `o`.
    std::function<void(const nlohmann::json&)> onSuccess(Outcome& o);
    std::function<void(const platform::Error&)> onFail(Outcome& o);
    // Runs a block-path command and pumps the main loop until it answered.
    Outcome run(const std::function<void(std::function<void(const nlohmann::json&)>,
                                         std::function<void(const platform::Error&)>)>& command);
    bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // The command targets the camera received since the last call.
    std::vector<std::string> takeRequests();
    void setCardInserted(bool inserted);
    static std::string target(const std::string& query) { return "/?custom=1&cmd=" + query; }
};

}  // namespace link_testing
