/*
 * Keeps a 44-byte header in front of a growing run of 16-bit samples. Opening only truncates the
 * file; the header goes in with the first write, or at close if no samples came. A null `file_`
 * means closed, and a zero `dataBytes_` makes the next write or close lay the header down first.
 */
#include "platform/media/WavAudioSink.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// Stores the low 16 bits, low byte first: 44100 (0xAC44) becomes 44 AC.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
}  // namespace

WavAudioSink::WavAudioSink(std::string path) : path_(std::move(path)) {}

// Closes here because virtual calls made from the base destructor no longer reach this class's
// `closeTarget`.
WavAudioSink::~WavAudioSink() { close(); }

bool WavAudioSink::openTarget(const AudioFormat& format, Error* error) {
    (void)format;
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
        if (error) {
            *error = Error{"platform.audio", 2, "cannot write " + path_ + ": " + std::strerror(errno)};
        }
        return false;
    }
    dataBytes_ = 0;
    return true;
}

void WavAudioSink::writeHeader() {
    // RIFF sizes are 32-bit; a file past 4 GiB keeps the largest size it can state.
    const std::uint32_t data = dataBytes_ > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<std::uint32_t>(dataBytes_);
    const AudioFormat& f = format();
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, static_cast<std::uint32_t>(f.channels));
    put32(h + 24, static_cast<std::uint32_t>(f.sampleRate));
    put32(h + 28, static_cast<std::uint32_t>(f.sampleRate * f.bytesPerFrame()));
    put16(h + 32, static_cast<std::uint32_t>(f.bytesPerFrame()));
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    // Without this, the next samples would overwrite the data just after the header.
    std::fseek(file_, 0, SEEK_END);
}

void WavAudioSink::writeTarget(const std::int16_t* samples, std::size_t frames) {
    if (!file_) {
        return;
    }
    // Takes up the first 44 bytes; samples written at offset 0 would be overwritten by the header
    // update below.
    if (dataBytes_ == 0) {
        writeHeader();
    }
    const std::size_t count = frames * static_cast<std::size_t>(format().channels);
    // WAV samples are little-endian; so is every machine this runs on, but say it once.
    static_assert(std::endian::native == std::endian::little, "WAV writing assumes a little-endian host");
    std::fwrite(samples, sizeof(std::int16_t), count, file_);
    dataBytes_ += count * sizeof(std::int16_t);
    writeHeader();
    std::fflush(file_);
}

void WavAudioSink::closeTarget() {
    if (file_) {
        if (dataBytes_ == 0) {
            writeHeader();
        }
        std::fclose(file_);
        // A repeated close then does nothing, and `writeTarget` returns early.
        file_ = nullptr;
    }
}

}  // namespace platform
