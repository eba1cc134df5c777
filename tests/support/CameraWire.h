#pragma once
// Header only: for the test binaries that drive the camera simulator.
#include <optional>
#include <string>
#include <vector>

#include "platform/PercentEncoding.h"

namespace testing_support {

// What the camera was told, one "code value" a command request ("2011 2", "3014"), in order,
// from the simulator's request targets ("/?custom=1&cmd=2011&par=2"); the value is the `par`
// argument, else the `str` one. Targets without a command are left out.
inline std::vector<std::string> cameraWire(const std::vector<std::string>& targets) {
    std::vector<std::string> out;
    for (const auto& target : targets) {
        auto param = [&](const std::string& name) -> std::optional<std::string> {
            auto at = target.find("&" + name + "=");
            if (at == std::string::npos) return std::nullopt;
            at += name.size() + 2;
            return platform::PercentEncoding::unescape(target.substr(at, target.find('&', at) - at));
        };
        auto cmd = param("cmd");
        if (!cmd) continue;
        auto value = param("par");
        if (!value) value = param("str");
        out.push_back(*cmd + (value ? " " + *value : ""));
    }
    return out;
}

}  // namespace testing_support
