#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/media/AudioSink.h"

namespace platform {

// A sink without a device of its own: it plays on the wall clock, as a sound card would,
// so that whoever feeds it is paced in real time. Subclasses decide where the samples go.
class PacedAudioSink : public AudioSink {
public:
    bool open(const AudioFormat& format, Error* error) override;
    void write(const std::int16_t* samples, std::size_t frames) override;
    double bufferedSeconds() const override;
    void pause() override;
    void resume() override;
    void close() override;

protected:
    virtual bool openTarget(const AudioFormat& format, Error* error) = 0;
    virtual void writeTarget(const std::int16_t* samples, std::size_t frames) = 0;
    virtual void closeTarget() = 0;
    const AudioFormat& format() const { return format_; }

private:
    using Clock = std::chrono::steady_clock;
    double playedSecondsLocked() const;

    mutable std::mutex mutex_;
    AudioFormat format_;
    bool open_ = false;
    bool paused_ = false;
    double writtenSeconds_ = 0.0;
    double playedBeforeStart_ = 0.0;  // played before the clock's current start
    Clock::time_point start_{};
    bool clockRunning_ = false;
};

}  // namespace platform
