#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Error.h"
#include "platform/media/AudioFormat.h"

namespace platform {

// Where the audio output's samples end up: the sound device, a WAV file, or nowhere. A sink
// takes samples as fast as they are written; the output paces itself by `bufferedSeconds`,
// so every sink keeps real time.
//
// Which sink the output uses comes from DASHCAM_AUDIO:
//   "sdl"         the desktop's sound device through SDL2 (nothing when there is none)
//   "wav:<path>"  a 16-bit PCM WAV file, written as the sound plays
//   "null"        nothing, at the pace of real time
// Without the variable the default kind applies ("null" unless the app sets another).
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Prepares for samples in `format`; an error when the sink cannot take them.
    virtual bool open(const AudioFormat& format, Error* error) = 0;
    // Takes `frames` frames of interleaved samples. Never blocks for long.
    virtual void write(const std::int16_t* samples, std::size_t frames) = 0;
    // Seconds of sound written but not yet played.
    virtual double bufferedSeconds() const = 0;
    // Playing stops (what is buffered stays) and goes on.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops what is buffered and releases the device or file. A closed sink may be opened again.
    virtual void close() = 0;

    // A sink of the kind DASHCAM_AUDIO (or the default kind) names. An unknown kind gives the
    // null sink and a line in the platform log.
    static std::unique_ptr<AudioSink> fromEnvironment();
    static std::unique_ptr<AudioSink> make(const std::string& kind);
    // The kind used when DASHCAM_AUDIO is not set; the desktop app sets "sdl".
    static void setDefaultKind(std::string kind);

    // Tests: every new output gets its sink from the factory instead; an empty one restores
    // the environment's choice.
    using Factory = std::function<std::unique_ptr<AudioSink>()>;
    static void setFactory(Factory factory);
    static std::unique_ptr<AudioSink> makeForOutput();
};

}  // namespace platform
