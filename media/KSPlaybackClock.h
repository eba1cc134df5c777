#pragma once
#include <functional>
#include <mutex>
#include <optional>

// The decoder's playback clock: the local time at which the stream's time 0 plays (its start
// date), so that a frame is due once the elapsed time passes its position. It is started by the
// first picture, moved when the stream runs ahead or drifts, and stopped when the decoder
// closes. Times in seconds from a monotonic source, which tests may replace.
//
// The due test of the present thread (`isDue`) lives here too, with the limits by which the
// clock follows the stream: the one place that decides when a picture plays.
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

    // Live: the newest queued frame may lead the clock by this much before the clock jumps to it.
    static constexpr double kLiveAheadLimit = 1.0;
    // Other streams: the head frame may drift this far from the clock before the clock moves to it.
    static constexpr double kFileDriftLimit = 0.5;
    struct Due {
        bool due = false;        // the clock, as read before any correction, has passed the head
        bool liveReset = false;  // the clock jumped to the newest frame of a live stream
        bool late = false;       // live: the picture after the head is due as well
    };
    // Whether the head frame (at `headPosition`) is due. A stopped clock starts at the head first.
    // `live`: the clock follows the newest queued frame (`newestPosition`, when the queue has
    // one) when it leads by more than kLiveAheadLimit; otherwise the head, when it drifts by more
    // than kFileDriftLimit. A live picture whose next picture (`nextPicturePosition`, given for
    // the camera's stream) is due too is late: shown, it would hold the picture behind the
    // camera for good on a device that cannot draw every one, so it is passed over (the clock
    // never waits for the pictures).
    Due isDue(double headPosition, std::optional<double> newestPosition, bool live,
              std::optional<double> nextPicturePosition = std::nullopt);

private:
    mutable std::mutex mutex_;
    std::function<double()> now_;
    double startTime_ = 0.0;
    bool running_ = false;
    double startDate_ = 0.0;
};
