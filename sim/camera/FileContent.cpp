/*
 * Produces the bytes of a file on request, choosing the source by the text in file.content: given
 * bytes, a generated photo, a file on disk, or otherwise a synthetic stream computed from seed and
 * position. read() trusts file.size as the end of the file, so settle() has to bring it in line
 * with the content first. md5() walks the file through read(). Photos and thumbnails share one
 * JPEG encoder, and finished photos stay in a cache under a mutex.
 */
#include "sim/camera/FileContent.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Md5.h"

namespace sim {

namespace {

// Scrambles 64 bits so that neighbouring inputs give unrelated-looking results, while equal inputs
// give equal ones. Synthetic bytes, photo tints and thumbnail colours all depend on it, so
// changing a constant changes them all. Overflow simply wraps, as the type is unsigned.
std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The fill function gets each row number from 0 to height - 1 in order and must write width * 3
// bytes of RGB; the row buffer is reused, so it still holds the previous row.
std::string encodeJpeg(int width, int height, int quality, const std::function<void(int y, unsigned char* row)>& fill) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes the library allocate and grow the memory itself. It
    // belongs to us afterwards, hence the free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(int(cinfo.next_scanline), row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Pointer and size are final only after jpeg_finish_compress has flushed the last bytes.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Photos are made once per (seed, size): tests list the same few again and again.
std::shared_ptr<const std::string> cachedPhoto(std::uint64_t seed, std::int64_t size) {
    static std::mutex mutex;
    static std::map<std::pair<std::uint64_t, std::int64_t>, std::shared_ptr<const std::string>> cache;
    // Held while a photo is being made, so two threads asking for the same one do not both encode
    // it.
    std::lock_guard lock(mutex);
    auto& slot = cache[{seed, size}];
    if (!slot) slot = std::make_shared<const std::string>(FileContent::photoJpeg(seed, size));
    return slot;
}

}  // namespace

void FileContent::settle(CameraFile& file) {
    if (file.content == "photo") {
        // The size is also half of the cache key, so read() looks the photo up under its real
        // size. That yields the same bytes: a request for 100 and one for the size it settled to
        // both build the same picture and padding.
        file.size = std::int64_t(cachedPhoto(file.seed, file.size)->size());
    } else if (file.content == "bytes") {
        file.size = file.bytes ? std::int64_t(file.bytes->size()) : 0;
    } else if (file.content == "file") {
        std::error_code ec;
        auto n = std::filesystem::file_size(file.source, ec);
        // A source whose size cannot be found out becomes an empty file, and read() then gives
        // nothing.
        file.size = ec ? 0 : std::int64_t(n);
    }
}

unsigned char FileContent::syntheticByte(std::uint64_t seed, std::int64_t i) {
    // One mixed word supplies eight bytes, lowest first: byte 10 comes from word 1, shifted right
    // by 16.
    const std::uint64_t word = splitmix(seed * 0x100000001b3ull ^ std::uint64_t(i / 8));
    return static_cast<unsigned char>(word >> (8 * (i % 8)));
}

void FileContent::read(const CameraFile& file, std::int64_t offset, std::size_t length, std::string& out) {
    if (offset < 0 || offset >= file.size) return;
    // Cuts the piece at the end of the file: size 100, offset 90 and length 64 give 10.
    const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(length), file.size - offset));
    if (file.content == "bytes" || file.content == "photo") {
        std::shared_ptr<const std::string> bytes = file.content == "bytes" ? file.bytes : cachedPhoto(file.seed, file.size);
        // The string may be shorter than file.size if the size was not settled, and append throws
        // for a start beyond the end.
        if (!bytes || offset >= std::int64_t(bytes->size())) return;
        out.append(*bytes, std::size_t(offset), n);
    } else if (file.content == "file") {
        std::FILE* f = std::fopen(file.source.c_str(), "rb");
        if (!f) return;
        const std::size_t at = out.size();
        out.resize(at + n);
        std::size_t got = 0;
        if (fseeko(f, off_t(offset), SEEK_SET) == 0) got = std::fread(out.data() + at, 1, n, f);
        // Cuts the text back to what was really read; after a failed seek that is nothing.
        out.resize(at + got);
        std::fclose(f);
    } else {
        const std::size_t at = out.size();
        out.resize(at + n);
        char* p = out.data() + at;
        std::int64_t i = offset;
        std::size_t k = 0;
        // Whole words at a time once aligned: the benchmark serves a GiB of these.
        while (k < n && i % 8 != 0) p[k++] = char(syntheticByte(file.seed, i++));
        // Must yield the same bytes as syntheticByte, or pieces read at different offsets would
        // not fit together. For offset 5 and 20 bytes, three single bytes reach 8, two words cover
        // 8 to 23, and one byte is left.
        while (n - k >= 8) {
            std::uint64_t word = splitmix(file.seed * 0x100000001b3ull ^ std::uint64_t(i / 8));
            for (int b = 0; b < 8; ++b) p[k++] = char(word >> (8 * b));
            i += 8;
        }
        while (k < n) p[k++] = char(syntheticByte(file.seed, i++));
    }
}

std::string FileContent::md5(const CameraFile& file) {
    platform::Md5 digest;
    std::string piece;
    for (std::int64_t at = 0; at < file.size;) {
        piece.clear();
        read(file, at, 1 << 20, piece);
        // A source that has become unreadable or shorter gives no bytes; without this the loop
        // would not end.
        if (piece.empty()) break;
        digest.update(piece.data(), piece.size());
        at += std::int64_t(piece.size());
    }
    return digest.hexDigest();
}

std::string FileContent::photoJpeg(std::uint64_t seed, std::int64_t size) {
    const std::uint64_t tint = splitmix(seed);
    std::string jpeg = encodeJpeg(640, 360, 90, [&](int y, unsigned char* row) {
        for (int x = 0; x < 640; ++x) {
            // Each channel is a gradient shifted by its own byte of the tint, wrapping at 256.
            row[3 * x] = static_cast<unsigned char>((x * 255 / 640 + (tint & 0xff)) & 0xff);
            row[3 * x + 1] = static_cast<unsigned char>((y * 255 / 360 + ((tint >> 8) & 0xff)) & 0xff);
            row[3 * x + 2] = static_cast<unsigned char>(((x + y) / 4 + ((tint >> 16) & 0xff)) & 0xff);
        }
    });
    std::int64_t want = std::max<std::int64_t>(size, 51200);
    // Comment segments after the start marker: readers skip them, the picture stays the same.
    std::string padding;
    std::int64_t missing = want - std::int64_t(jpeg.size());
    while (missing >= 4) {
        // The length field counts its own two bytes and holds at most 65535, so the body is at
        // most 65533; marker and length add four. With 65539 missing, a full body would leave 2
        // bytes, too few for a segment. It shrinks to 65529, leaving 6 for a last segment with a
        // body of 2.
        std::int64_t body = std::min<std::int64_t>(65533, missing - 4);
        if (missing - 4 - body > 0 && missing - 4 - body < 4) body -= 4;  // leave room for a last segment
        padding += '\xff';
        padding += '\xfe';
        padding += char((body + 2) >> 8);
        padding += char((body + 2) & 0xff);
        padding.append(std::size_t(body), 'P');
        missing -= body + 4;
    }
    jpeg.insert(2, padding);
    return jpeg;
}

std::uint32_t FileContent::thumbnailColour(const CameraFile& file) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : file.name) h = (h ^ c) * 1099511628211ull;
    const std::uint64_t m = splitmix(h);
    // Bright enough to tell apart on the dark grid.
    auto channel = [&](int shift) { return std::uint32_t(64 + ((m >> shift) & 0xff) * 191 / 255); };
    // Each channel lies between 64 and 255: a hash byte of 0 gives 64, 128 gives 159 and 255 gives
    // 255.
    return (channel(0) << 16) | (channel(8) << 8) | channel(16);
}

std::string FileContent::solidJpeg(int width, int height, std::uint32_t rgb, int quality) {
    return encodeJpeg(width, height, quality, [&](int, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(rgb >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(rgb >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(rgb);
        }
    });
}

std::string FileContent::thumbnailJpeg(const CameraFile& file) {
    // A picture may also be supplied as given bytes or a local file, so the path counts too; the
    // match is case-sensitive.
    const bool photo = file.content == "photo" || file.fpath.find("PHOTO") != std::string::npos;
    return solidJpeg(160, photo ? 120 : 90, thumbnailColour(file), 85);
}

}  // namespace sim
