#pragma once
#include <optional>
#include <string>

// The phone's IPv4 address on its Wi-Fi interface ("en0").
class KSIPHelper {
public:
    // Dotted decimal; the last IPv4 entry of "en0" wins; nothing when there is none.
    static std::optional<std::string> deviceIPAdress();
};
