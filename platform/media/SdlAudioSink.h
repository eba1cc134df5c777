#pragma once
#include <cstdint>

#include "platform/media/AudioSink.h"

namespace platform {

// The desktop's sound device through SDL2's queued audio. Opening fails (with an error) when
// SDL finds no audio device, for example on a machine without sound.
class SdlAudioSink : public AudioSink {
public:
    ~SdlAudioSink() override;

    bool open(const AudioFormat& format, Error* error) override;
    void write(const std::int16_t* samples, std::size_t frames) override;
    double bufferedSeconds() const override;
    void pause() override;
    void resume() override;
    void close() override;

private:
    std::uint32_t device_ = 0;
    AudioFormat format_;
};

}  // namespace platform
