#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A Bluetooth LE identifier of a service or characteristic: 2, 4 or 16 bytes. A 16-byte
// identifier inside the Bluetooth base range ("0000xxxx-0000-1000-8000-00805f9b34fb") is kept
// in its 2-byte form, as the phone's UUID class does.
class BleUuid {
public:
    BleUuid() = default;
    // "fff0", "0000fff0", "0000fff0-0000-1000-8000-00805f9b34fb" (any case); nothing otherwise.
    static std::optional<BleUuid> parse(const std::string& text);
    // Tests and fixtures: a text known to be valid (an invalid one gives the empty identifier).
    static BleUuid from(const std::string& text) { return parse(text).value_or(BleUuid()); }

    const std::vector<std::uint8_t>& data() const { return bytes_; }
    bool isEmpty() const { return bytes_.empty(); }
    // Upper-case hex: "FFF0", or the 36-character form for 16 bytes.
    std::string uuidString() const;

    bool operator==(const BleUuid&) const = default;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform
