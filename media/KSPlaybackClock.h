#pragma once
#include <functional>
#include <mutex>
#include <optional>

// The decoder's playback clock: the local time at which the stream's time 0 plays (its start
// date), so that a frame is due once the elapsed time passes its position. It is started by the
// first picture, moved when the stream runs ahead or drifts, and stopped when the decoder
// closes. Times in seconds from a monotonic source, which tests may replace.
//
// Threads: the present thread reads and moves it; the read thread starts it with the first
// picture; close stops it from any thread; one lock guards it.
class KSPlaybackClock {
public:
    KSPlaybackClock();

    // The time source (null: the monotonic clock).
    void setTimeSource(std::function<double()> now);
    double now() const;
    // The stream's start time: added to every frame position.
    void setStartTime(double seconds);
    // Frame `position` plays now.
    void reset(double position);
    // Starts the clock at `position` unless it runs; whether it was started here.
    bool startIfStopped(double position);
    // Seconds of stream time played; nothing while the clock is stopped.
    std::optional<double> elapsed() const;
    void stop();

private:
    mutable std::mutex mutex_;
    std::function<double()> now_;
    double startTime_ = 0.0;
    bool running_ = false;
    double startDate_ = 0.0;
};
