#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Raw bytes, as files, images and archives carry them.
using Data = std::vector<std::uint8_t>;

inline Data dataFromString(std::string_view s) { return Data(s.begin(), s.end()); }
inline std::string stringFromData(const Data& d) { return std::string(d.begin(), d.end()); }

// Base64 with the standard alphabet and "=" padding, no line breaks.
std::string base64Encode(const void* bytes, std::size_t size);
inline std::string base64Encode(const Data& d) { return base64Encode(d.data(), d.size()); }
// Nothing for text that is not base64.
std::optional<Data> base64Decode(std::string_view text);

// MD5 digest as 32 lower-case hexadecimal digits.
std::string md5Hex(const void* bytes, std::size_t size);
inline std::string md5Hex(const Data& d) { return md5Hex(d.data(), d.size()); }
inline std::string md5Hex(std::string_view s) { return md5Hex(s.data(), s.size()); }

// Whole-file helpers; nothing on a read error, false on a write error.
std::optional<Data> readFile(const std::string& path);
// Writes to a temporary file beside the target and renames it over the target.
bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size);
inline bool writeFileAtomically(const std::string& path, const Data& d) {
    return writeFileAtomically(path, d.data(), d.size());
}

}  // namespace platform
