#pragma once
#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace platform {
struct Font;
}

class KSFileUtilPlus {
public:
    // A byte count as file sizes are shown to users (decimal units): "Zero KB", "12 bytes", "1.5 MB".
    static std::string formatByteCount(std::int64_t byteCount);
    // The size a one-line label needs for the text: the text's one-line size plus a margin
    // scaled to the screen (width + W x 30 / 414, height + H x 10 / 736).
    static platform::Size sizeWithFont(const platform::Font& font, const std::string& text);
    // The same with the smaller margin (width + W / 414, height + H / 736).
    static platform::Size truelySizeWithFont(const platform::Font& font, const std::string& text);
    // The file's size in bytes; 0 when nothing is there.
    static std::uint64_t fileSizeAtPath(const std::string& path);
};
