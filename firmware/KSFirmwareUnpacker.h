#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Data.h"
#include "platform/Error.h"

// Unpacks the downloaded gzip image for the camera. Members written one after another are one
// image; the image counts only when the last member ends cleanly (zlib checks each member's
// CRC-32 and length). On any failure the partial output is deleted, so a broken image never
// reaches the camera; the downloaded file itself is never touched. The output is bounded: a few
// hundred bytes of gzip can claim gigabytes, so unpacking stops with TooLarge as soon as the
// image outgrows its limit. It reads a file, or bytes already read (the very bytes whose digest
// was checked, so a file changed since cannot pass for a broken image). A stop asked for between
// two pieces ends it with Stopped (the process's end). Thread-safe (one target per call); it
// blocks, so callers run it off the main thread.
class KSFirmwareUnpacker {
public:
    static constexpr const char* kErrorDomain = "KSFirmwareUnpacker";
    enum Code {
        MissingSource = 1,
        CorruptData = 2,
        Truncated = 3,
        WriteFailed = 4,
        SameFile = 5,
        TooLarge = 6,
        Stopped = 7
    };
    // Asked between two pieces of the image: true ends the unpacking.
    using StopAsked = std::function<bool()>;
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
                                                 std::uint64_t limit = kLargestImage, const StopAsked& stop = {});
    // The same from the downloaded file's bytes.
    static std::optional<platform::Error> unpackData(const platform::Data& gzip, const std::string& target,
                                                     std::uint64_t limit = kLargestImage, const StopAsked& stop = {});
};
