/*
 * Turns identifier text into bytes and back. Parsing removes the dashes, decodes the hex digits in
 * pairs and then shortens a 16-byte value in the base range, so the 4-digit and the 36-character
 * spelling of one identifier compare equal.
 */
#include "platform/services/BleUuid.h"

#include <cctype>
#include <cstdio>

namespace platform {

namespace {
// The Bluetooth base UUID after its first four bytes.
constexpr std::uint8_t kBaseTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb};

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::optional<BleUuid> BleUuid::parse(const std::string& text) {
    std::string digits;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // A dash has to stand at these four places and nowhere else, which leaves exactly 32
            // digits to decode.
            if (dash != (text[i] == '-')) return std::nullopt;
            if (!dash) digits.push_back(text[i]);
        }
    } else if (text.size() == 4 || text.size() == 8) {
        digits = text;
    } else {
        return std::nullopt;
    }
    BleUuid u;
    // The length is 4, 8 or 32 here, so digits[i + 1] stays inside the text.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = hex(digits[i]), lo = hex(digits[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes_.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    if (u.bytes_.size() == 16 && u.bytes_[0] == 0 && u.bytes_[1] == 0 &&
        std::equal(u.bytes_.begin() + 4, u.bytes_.end(), kBaseTail)) {
        u.bytes_ = {u.bytes_[2], u.bytes_[3]};
    }
    return u;
}

std::string BleUuid::uuidString() const {
    std::string out;
    char buf[3];
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the groups of 8-4-4-4-12 digits.
        if (bytes_.size() == 16 && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
        std::snprintf(buf, sizeof buf, "%02X", bytes_[i]);
        out += buf;
    }
    return out;
}

}  // namespace platform
