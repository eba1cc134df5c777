/*
 * Picks the Wi-Fi interface's IPv4 address out of the system's address list; a failed listing and
 * a missing entry both give nullopt.
 */
#include "link/KSIPHelper.h"

#include "platform/net/NetworkInterfaces.h"

std::optional<std::string> KSIPHelper::deviceIPAdress() {
    auto list = platform::NetworkInterfaces::addresses();
    if (!list) return std::nullopt;
    std::optional<std::string> address;
    for (const auto& entry : *list)
        if (entry.family == 4 && !entry.address.empty() && entry.name == platform::NetworkInterfaces::kWiFiInterface)
            address = entry.address;
    return address;
}
