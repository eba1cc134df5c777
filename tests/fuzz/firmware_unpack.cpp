// Fuzzed gzip input through the firmware unpacker: no crash; a failure leaves no image behind; a
// success leaves the download as it was and an image equal to what zlib's own reader makes of
// the whole file; the bytes unpacked from memory end the same way as the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include <zlib.h>

#include "firmware/KSFirmwareUnpacker.h"
#include "platform/Data.h"

namespace {

// zlib's gz reader over every member; nothing when it reports an error.
std::optional<platform::Data> gzReadAll(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    platform::Data out;
    unsigned char buf[65536];
    for (;;) {
        int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            gzclose(f);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    int errnum = 0;
    gzerror(f, &errnum);
    gzclose(f);
    if (errnum != Z_OK) return std::nullopt;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("fuzz_firmware_unpack_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        static const std::filesystem::path made = d;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return d.string();
    }();
    const std::string source = dir + "/K27.bin.gz";
    const std::string target = KSFirmwareUnpacker::targetPathFor(source);
    platform::Data input(data, data + size);
    if (!platform::writeFileAtomically(source, input)) return 0;
    auto error = KSFirmwareUnpacker::unpack(source, target);
    if (platform::readFile(source) != input) __builtin_trap();
    const std::string fromBytes = dir + "/from-bytes.bin";
    auto bytesError = KSFirmwareUnpacker::unpackData(input, fromBytes);
    if (error.has_value() != bytesError.has_value() || (error && error->code != bytesError->code)) __builtin_trap();
    if (error) {
        if (std::filesystem::exists(target) || std::filesystem::exists(fromBytes)) __builtin_trap();
        return 0;
    }
    auto image = platform::readFile(target);
    if (platform::readFile(fromBytes) != image) __builtin_trap();
    auto reference = gzReadAll(source);
    if (!image || !reference || *image != *reference) __builtin_trap();
    return 0;
}
