#pragma once
#include <optional>
#include <string>

namespace UIDeviceYYAdditions {

// MD5 text of the Wi-Fi hardware address followed by the bundle identifier (of the
// identifier alone when the device has no such address).
std::string uniqueDeviceIdentifier();
// The hardware address of the Wi-Fi interface ("en0"; on this system the first interface
// with a hardware address when there is no "en0") as "AA:BB:CC:DD:EE:FF"; nothing, with an
// error line on standard output, when there is none.
std::optional<std::string> macaddress();
// The machine identifier's name ("iPhone 5 (GSM+CDMA)"); an unknown identifier as it is.
std::string platformString();
std::string ___platform();  // the machine identifier

}  // namespace UIDeviceYYAdditions
