/*
 * Feeds samples to the default sound device through SDL's audio queue, and derives the buffered
 * time from the bytes still waiting there. A device_ of 0 means closed, and the other calls then
 * do nothing. Each successful open holds one reference to SDL's audio subsystem, which close()
 * gives back.
 */
#include "platform/media/SdlAudioSink.h"

#include <SDL.h>

namespace platform {

SdlAudioSink::~SdlAudioSink() { close(); }

bool SdlAudioSink::open(const AudioFormat& format, Error* error) {
    close();
    auto fail = [&](const std::string& text) {
        if (error) {
            *error = Error{"platform.audio", 3, text};
        }
        return false;
    };
    if (!format.isValid()) {
        return fail("unsupported audio format");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return fail(std::string("no sound device: ") + SDL_GetError());
    }
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // Allowing no changes (the last 0) makes SDL convert if the hardware differs, so the byte
    // arithmetic can rely on the requested format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // The message is copied before the subsystem is shut down, as later SDL calls may replace
        // it.
        const std::string text = std::string("cannot open the sound device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(text);
    }
    device_ = device;
    format_ = format;
    // SDL opens devices paused; without this call nothing would play.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioSink::write(const std::int16_t* samples, std::size_t frames) {
    if (device_ != 0 && frames > 0) {
        SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * static_cast<std::size_t>(format_.bytesPerFrame())));
    }
}

double SdlAudioSink::bufferedSeconds() const {
    if (device_ == 0) {
        return 0.0;
    }
    // At 44100 Hz stereo a second takes 176400 bytes, so 17640 queued bytes are 0.1 s. Sound
    // already passed to the device is not included.
    return static_cast<double>(SDL_GetQueuedAudioSize(device_)) / (format_.sampleRate * format_.bytesPerFrame());
}

void SdlAudioSink::pause() {
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 1);
    }
}

void SdlAudioSink::resume() {
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 0);
    }
}

void SdlAudioSink::close() {
    if (device_ != 0) {
        SDL_ClearQueuedAudio(device_);
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }
}

}  // namespace platform
