#pragma once
#include <cstdint>
#include <string>

#include "sim/camera/CameraState.h"

namespace sim {

// The bytes of the simulated card's files, made on demand so files of several GiB cost no
// memory: a piece at any offset can be read alone. Thread-safe.
class FileContent {
public:
    // Makes `size` the number of bytes the file's content really has (photos, given bytes,
    // local files); synthetic files keep theirs.
    static void settle(CameraFile& file);
    // Up to `length` bytes of the file from `offset` appended to `out`; fewer at the end, none
    // past it or when a "file" source cannot be read.
    static void read(const CameraFile& file, std::int64_t offset, std::size_t length, std::string& out);
    // The file's MD5 as 32 lower-case hex digits (reads it whole, piece by piece).
    static std::string md5(const CameraFile& file);
    // Byte i of a synthetic file.
    static unsigned char syntheticByte(std::uint64_t seed, std::int64_t i);
    // A JPEG of at least `size` bytes (at least 51,200), its picture tinted by `seed`; padded
    // with comment segments to exactly `size` when the picture is smaller.
    static std::string photoJpeg(std::uint64_t seed, std::int64_t size);
    // The camera's thumbnail of a file (4001): a small JPEG (160x90 for videos, 160x120 for
    // photos) whose colour follows the file's name, so pictures of two files differ.
    static std::string thumbnailJpeg(const CameraFile& file);
    // The thumbnail's colour as 0xRRGGBB.
    static std::uint32_t thumbnailColour(const CameraFile& file);
    // A flat-coloured JPEG.
    static std::string solidJpeg(int width, int height, std::uint32_t rgb, int quality);
};

}  // namespace sim
