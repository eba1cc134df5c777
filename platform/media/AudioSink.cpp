/*
 * Chooses the sink for a new output. A factory, if set, is asked first; when there is none or it
 * returns null, the environment variable decides, then the default kind. Factory and default kind
 * are process-wide and share one mutex.
 */
#include "platform/media/AudioSink.h"

#include <cstdlib>
#include <mutex>

#include "platform/Log.h"
#include "platform/media/NullAudioSink.h"
#include "platform/media/SdlAudioSink.h"
#include "platform/media/WavAudioSink.h"

namespace platform {

namespace {
std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}
std::string& defaultKind() {
    static std::string kind = "null";
    return kind;
}
AudioSink::Factory& factory() {
    static AudioSink::Factory f;
    return f;
}
}  // namespace

std::unique_ptr<AudioSink> AudioSink::make(const std::string& kind) {
    if (kind == "sdl") {
        return std::make_unique<SdlAudioSink>();
    }
    // A bare "wav:" has no path and falls through to the unknown kinds.
    if (kind.rfind("wav:", 0) == 0 && kind.size() > 4) {
        return std::make_unique<WavAudioSink>(kind.substr(4));
    }
    if (kind != "null") {
        Log::write("audio: unknown DASHCAM_AUDIO \"" + kind + "\", playing to no device");
    }
    return std::make_unique<NullAudioSink>();
}

std::unique_ptr<AudioSink> AudioSink::fromEnvironment() {
    const char* env = std::getenv("DASHCAM_AUDIO");
    std::string kind;
    // A variable set to an empty string counts as not set.
    if (env && *env) {
        kind = env;
    } else {
        std::lock_guard lock(settingsMutex());
        kind = defaultKind();
    }
    return make(kind);
}

void AudioSink::setDefaultKind(std::string kind) {
    std::lock_guard lock(settingsMutex());
    defaultKind() = std::move(kind);
}

void AudioSink::setFactory(Factory f) {
    std::lock_guard lock(settingsMutex());
    factory() = std::move(f);
}

std::unique_ptr<AudioSink> AudioSink::makeForOutput() {
    Factory f;
    {
        std::lock_guard lock(settingsMutex());
        // The factory is copied and called after the lock is released, so it may itself use the
        // setters or fromEnvironment(), which take the same non-recursive mutex.
        f = factory();
    }
    if (f) {
        if (auto sink = f()) {
            return sink;
        }
    }
    return fromEnvironment();
}

}  // namespace platform
