// The command URL builder and the command set's escapes: any field text gives a URL of the
// camera's base address, and escaped values come back unchanged and cannot split the query.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <string>
#include <string_view>

#include "link/KSCarCameraCmdAppending.h"
#include "link/KSCarCameraCommand.h"
#include "platform/PercentEncoding.h"

namespace {
// Returns the bytes up to the next 0x1f and moves pos past that separator. Without one, the rest
// is the field and pos becomes in.size(), from where further calls return empty strings. With
// "3001", 0x1f, "1" the first call gives "3001" and pos 5, the second "1" and pos 6.
std::string field(const std::string& in, std::size_t& pos) {
    auto end = in.find('\x1f', pos);
    std::string f = in.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? in.size() : end + 1;
    return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    // Declarators are initialised left to right, so the four calls advance pos in order; as
    // arguments of one call their order would be unspecified. Bytes after a fourth separator are
    // not used.
    std::string custom = field(in, pos), code = field(in, pos), name = field(in, pos), value = field(in, pos);

    std::string url = KSCarCameraCmdAppending::appendCmdWithCustomCode(custom, code, name, value);
    const std::string base = std::string(KSCarCameraCmdAppending::kCameraBaseAddress) + "/?custom=";
    if (url.rfind(base, 0) != 0) __builtin_trap();
    // The code is searched for as it was given, so escaping it in the URL would trip this.
    if (url.find("&cmd=" + code) == std::string::npos) __builtin_trap();

    std::string text = KSCarCameraCommand::escapeText(value);
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // above 0x7f can give.
    for (unsigned char c : text)
        if (!std::isalnum(c) && std::string_view("-._~%").find(char(c)) == std::string_view::npos) __builtin_trap();
    if (platform::PercentEncoding::unescape(text) != value) __builtin_trap();

    std::string path = KSCarCameraCommand::escapeCameraPath(value);
    if (path.find_first_of(" \\\"<>") != std::string::npos) __builtin_trap();
    for (unsigned char c : path)
        if (c < 0x21 || c > 0x7e) __builtin_trap();
    if (platform::PercentEncoding::unescape(path) != value) __builtin_trap();
    return 0;
}
