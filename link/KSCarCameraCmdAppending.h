#pragma once
#include <optional>
#include <string>

// Builds the camera command URL: base, custom code, command code and one optional
// parameter ("par" for numbers, "str" for text). Nothing is escaped here.
class KSCarCameraCmdAppending {
public:
    static constexpr const char* kCameraBaseAddress = "http://192.168.1.254";

    // "<base>/?custom=<custom>&cmd=<code>&<name>=<value>", or without a value
    // "<base>/?custom=<custom>&cmd=<code>" (the name is then dropped). No custom code gives "1".
    // A value without a name cannot be sent and is left out as well.
    static std::string appendCmdWithCustomCode(const std::optional<std::string>& customCode,
                                               const std::string& commandCode,
                                               const std::optional<std::string>& parmOrString,
                                               const std::optional<std::string>& value);
};
