/*
 * Turns a gzip image, read from a file or from memory, into an unpacked file on disk. Both entry
 * points wrap their input in a small read callback and hand it to the same writer, which clears
 * the target, inflates in 64 KiB pieces and closes the file. Failures come back as an error value,
 * and once writing has begun the writer removes the partial target. The target name and the size
 * limit are worked out separately, so a caller gets both before it starts the unpacking.
 */
#include "firmware/KSFirmwareUnpacker.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "firmware/KSFirmwareStore.h"

namespace {

platform::Error failure(int code, const std::string& text) {
    return {KSFirmwareUnpacker::kErrorDomain, code, text};
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Pairs inflateInit2 with inflateEnd, which runs only when the start succeeded. The zeroed
// z_stream makes zlib use its default allocators.
struct Inflater {
    z_stream z{};
    bool ready = false;
    // 15 is the largest window; adding 16 accepts only the gzip wrapper, so zlib or raw deflate
    // data fails as corrupt.
    Inflater() { ready = inflateInit2(&z, 15 + 16) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

// Up to `size` bytes of the gzip file into `into`: how many (0 at its end), nothing on a read error.
using ReadSome = std::function<std::optional<std::size_t>(unsigned char* into, std::size_t size)>;

// The inflating itself; the caller deletes the target on failure.
std::optional<platform::Error> inflateInto(const ReadSome& read, std::FILE* out, std::uint64_t limit,
                                           const KSFirmwareUnpacker::StopAsked& stop) {
    // Counts over all members of the file, so splitting an image into several members does not get
    // round the limit.
    std::uint64_t written = 0;
    Inflater inf;
    if (!inf.ready) return failure(KSFirmwareUnpacker::CorruptData, "the inflater could not start");
    std::vector<unsigned char> input(64 * 1024), output(64 * 1024);
    bool ended = false;       // the current member reached its end
    bool anyMember = false;   // at least one member began
    for (;;) {
        const auto got = read(input.data(), input.size());
        if (!got) return failure(KSFirmwareUnpacker::MissingSource, "the download could not be read");
        if (*got == 0) break;
        inf.z.next_in = input.data();
        inf.z.avail_in = static_cast<uInt>(*got);
        while (inf.z.avail_in > 0) {
            // The reset waits until more bytes are there. A file that stops right after a member
            // thus leaves ended true, while anything following must be another gzip member.
            if (ended) {
                // Another member follows the one that ended.
                if (inflateReset(&inf.z) != Z_OK) return failure(KSFirmwareUnpacker::CorruptData, "reset failed");
                ended = false;
            }
            anyMember = true;
            if (stop && stop()) return failure(KSFirmwareUnpacker::Stopped, "the unpacking was stopped");
            inf.z.next_out = output.data();
            inf.z.avail_out = static_cast<uInt>(output.size());
            int rc = inflate(&inf.z, Z_NO_FLUSH);
            std::size_t produced = output.size() - inf.z.avail_out;
            written += produced;
            // Tested before the write, so the file never exceeds the limit. With a limit of
            // 100000, a first piece of 65536 is written; a second full one makes 131072 and is
            // refused.
            if (written > limit)
                return failure(KSFirmwareUnpacker::TooLarge,
                               "the image would be larger than " + std::to_string(limit) + " bytes");
            if (produced > 0 && std::fwrite(output.data(), 1, produced, out) != produced)
                return failure(KSFirmwareUnpacker::WriteFailed, "the image could not be written");
            if (rc == Z_STREAM_END) {
                ended = true;
            } else if (rc == Z_BUF_ERROR) {
                // Input left and room to write, yet no progress: the stream is stuck.
                if (produced == 0) return failure(KSFirmwareUnpacker::CorruptData, "not a valid gzip image");
            } else if (rc != Z_OK) {
                return failure(KSFirmwareUnpacker::CorruptData,
                               std::string("not a valid gzip image: ") + (inf.z.msg ? inf.z.msg : "error"));
            }
        }
    }
    if (!anyMember) return failure(KSFirmwareUnpacker::Truncated, "the download is empty");
    // Input that runs out inside a member, even in its trailer, is a cut file, although all its
    // data may already be written.
    if (!ended) return failure(KSFirmwareUnpacker::Truncated, "the gzip image ends too early");
    return std::nullopt;
}

// Replaces target with the image, or leaves no target at all.
std::optional<platform::Error> writeImage(const ReadSome& from, const std::string& target, std::uint64_t limit,
                                          const KSFirmwareUnpacker::StopAsked& stop) {
    std::error_code ec;
    std::filesystem::remove(target, ec);
    File out(std::fopen(target.c_str(), "wb"));
    if (!out) return failure(KSFirmwareUnpacker::WriteFailed, "the image file could not be created");
    auto error = inflateInto(from, out.get(), limit, stop);
    // Closing flushes what stdio still buffers, so a full disk may show only here. release() keeps
    // FileCloser from closing the file again.
    bool closed = std::fclose(out.release()) == 0;
    if (!error && !closed) error = failure(KSFirmwareUnpacker::WriteFailed, "the image could not be written");
    if (error) std::filesystem::remove(target, ec);
    return error;
}

}  // namespace

// "/a/fw.gzip" gives "/a/fw". In "/a.b/fw" the last dot lies before the name, so the result is
// "/a.b/fw.bin".
std::string KSFirmwareUnpacker::targetPathFor(const std::string& source) {
    auto slash = source.find_last_of('/');
    auto dot = source.find_last_of('.');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot that starts the name (".hidden") is no extension.
    if (dot == std::string::npos || dot <= nameStart) return source + ".bin";
    return source.substr(0, dot);
}

// When free space lowers the limit below kLargestImage, the installer does not take TooLarge as
// the image's own fault. Unknown space leaves the full limit.
std::uint64_t KSFirmwareUnpacker::outputLimitFor(const std::string& target) {
    const auto folder = std::filesystem::path(target).parent_path().string();
    const auto free = KSFirmwareStore::freeSpace(folder.empty() ? "." : folder);
    return free ? std::min(kLargestImage, *free) : kLargestImage;
}

std::optional<platform::Error> KSFirmwareUnpacker::unpack(const std::string& source, const std::string& target,
                                                          std::uint64_t limit, const StopAsked& stop) {
    std::error_code ec;
    // Must come before writeImage, which deletes the target first. equivalent() also catches two
    // paths to one file; the string comparison still works when it fails because the file is
    // missing.
    if (std::filesystem::equivalent(source, target, ec) || source == target)
        return failure(SameFile, "the image would replace the download");
    File in(std::fopen(source.c_str(), "rb"));
    if (!in) return failure(MissingSource, "no downloaded file at " + source);
    std::FILE* file = in.get();
    const ReadSome read = [file](unsigned char* into, std::size_t size) -> std::optional<std::size_t> {
        const std::size_t got = std::fread(into, 1, size, file);
        // A short count can mean the end or an error; only ferror tells them apart.
        if (std::ferror(file)) return std::nullopt;
        return got;
    };
    return writeImage(read, target, limit, stop);
}

std::optional<platform::Error> KSFirmwareUnpacker::unpackData(const platform::Data& gzip, const std::string& target,
                                                              std::uint64_t limit, const StopAsked& stop) {
    std::size_t at = 0;
    const ReadSome read = [&gzip, &at](unsigned char* into, std::size_t size) -> std::optional<std::size_t> {
        // at never passes gzip.size(), so the subtraction cannot wrap, and at the end it yields 0,
        // the callback's end mark.
        const std::size_t n = std::min(size, gzip.size() - at);
        if (n == 0) return 0;
        std::copy_n(gzip.data() + at, n, into);
        at += n;
        return n;
    };
    return writeImage(read, target, limit, stop);
}
