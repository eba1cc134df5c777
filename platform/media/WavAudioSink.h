#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/media/PacedAudioSink.h"

namespace platform {

// Writes the sound, in real time, into a 16-bit PCM WAV file. The header's sizes are brought
// up to date after every write, so the file is a valid WAV file at any moment. Opening the
// sink again starts the file afresh.
class WavAudioSink : public PacedAudioSink {
public:
    explicit WavAudioSink(std::string path);
    ~WavAudioSink() override;

    const std::string& path() const { return path_; }

protected:
    bool openTarget(const AudioFormat& format, Error* error) override;
    void writeTarget(const std::int16_t* samples, std::size_t frames) override;
    void closeTarget() override;

private:
    void writeHeader();
    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t dataBytes_ = 0;
};

}  // namespace platform
