#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"

// Unpacks the downloaded gzip image for the camera. Members written one after another are one
// image; the image counts only when the last member ends cleanly (zlib checks each member's
// CRC-32 and length). On any failure the partial output is deleted, so a broken image never
// reaches the camera; the downloaded file itself is never touched. The output is bounded: a few
// hundred bytes of gzip can claim gigabytes, so unpacking stops with TooLarge as soon as the
// image outgrows its limit. Thread-safe (one file pair per call); it blocks, so callers run it
// off the main thread.
class KSFirmwareUnpacker {
public:
    static constexpr const char* kErrorDomain = "KSFirmwareUnpacker";
    enum Code { MissingSource = 1, CorruptData = 2, Truncated = 3, WriteFailed = 4, SameFile = 5, TooLarge = 6 };
    // The largest image the camera takes (its firmware partition); images are a few MiB.
    static constexpr std::uint64_t kLargestImage = 64ull * 1024 * 1024;

    // Where the image of a downloaded file goes: the path without its last extension, or, for
    // a name without one, the path with ".bin" added (never the download itself).
    static std::string targetPathFor(const std::string& source);

    // The limit for an image written at target: the camera's largest image, and no more than
    // the free space of target's folder (when it is known).
    static std::uint64_t outputLimitFor(const std::string& target);

    // Unpacks source into target (replacing it), writing at most `limit` bytes; nothing on success.
    static std::optional<platform::Error> unpack(const std::string& source, const std::string& target,
                                                 std::uint64_t limit = kLargestImage);
};
