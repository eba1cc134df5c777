#pragma once
#include <optional>
#include <string>

#include "platform/Error.h"

// Unpacks the downloaded gzip image for the camera. Members written one after another are one
// image; the image counts only when the last member ends cleanly (zlib checks each member's
// CRC-32 and length). On any failure the partial output is deleted, so a broken image never
// reaches the camera; the downloaded file itself is never touched.
class KSFirmwareUnpacker {
public:
    static constexpr const char* kErrorDomain = "KSFirmwareUnpacker";
    enum Code { MissingSource = 1, CorruptData = 2, Truncated = 3, WriteFailed = 4, SameFile = 5 };

    // Where the image of a downloaded file goes: the path without its last extension, or, for
    // a name without one, the path with ".bin" added (never the download itself).
    static std::string targetPathFor(const std::string& source);

    // Unpacks source into target (replacing it); nothing on success.
    static std::optional<platform::Error> unpack(const std::string& source, const std::string& target);
};
