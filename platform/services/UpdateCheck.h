#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Stand-in for the app-update check service: asked with the app's key and channel, it answers
// on the main run loop with a dictionary: "update" (whether a newer version exists) and, when
// one does, "version", "update_log" (its release notes) and "path" (where to get it).
// Tests set the answer; by default there is no update. Recorded under "update-check".
class UpdateCheck {
public:
    using Completion = std::function<void(const nlohmann::json& answer)>;

    static void check(const std::string& appKey, const std::string& channel, Completion completion);
    static void setAnswer(const nlohmann::json& answer);
    // Tests: the default answer again.
    static void resetShared();
};

}  // namespace platform
