/*
 * Imitates a sound card by arithmetic: it adds up the seconds written and compares them with the
 * time a steady clock has run. Played time is what earlier clock runs added up to plus the current
 * run, and pausing folds the one into the other. Subclasses receive the samples outside the lock.
 */
#include "platform/media/PacedAudioSink.h"

#include <algorithm>

namespace platform {

bool PacedAudioSink::open(const AudioFormat& format, Error* error) {
    close();
    if (!format.isValid()) {
        if (error) {
            *error = Error{"platform.audio", 1, "unsupported audio format"};
        }
        return false;
    }
    if (!openTarget(format, error)) {
        return false;
    }
    // The state is set only after the target has opened, so a failed open leaves the sink closed.
    std::lock_guard lock(mutex_);
    format_ = format;
    open_ = true;
    paused_ = false;
    writtenSeconds_ = 0.0;
    playedBeforeStart_ = 0.0;
    clockRunning_ = false;
    return true;
}

double PacedAudioSink::playedSecondsLocked() const {
    double played = playedBeforeStart_;
    if (clockRunning_) {
        played += std::chrono::duration<double>(Clock::now() - start_).count();
    }
    // Sound cannot play before it is written: with 1 s written and 1.3 s on the clock, 1 s has
    // played.
    return std::min(played, writtenSeconds_);
}

void PacedAudioSink::write(const std::int16_t* samples, std::size_t frames) {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || frames == 0) {
            return;
        }
        // The device ran dry before this write: its clock restarts with these samples.
        const double played = playedSecondsLocked();
        // Without this restart, silence would count as playing time: 0.5 s written 2 s after an
        // earlier 0.5 s would seem played at once.
        if (played >= writtenSeconds_) {
            playedBeforeStart_ = writtenSeconds_;
            clockRunning_ = false;
        }
        if (!clockRunning_ && !paused_) {
            start_ = Clock::now();
            clockRunning_ = true;
        }
        writtenSeconds_ += static_cast<double>(frames) / format_.sampleRate;
    }
    writeTarget(samples, frames);
}

double PacedAudioSink::bufferedSeconds() const {
    std::lock_guard lock(mutex_);
    return std::max(0.0, writtenSeconds_ - playedSecondsLocked());
}

void PacedAudioSink::pause() {
    std::lock_guard lock(mutex_);
    if (paused_) {
        return;
    }
    paused_ = true;
    // Must come before clockRunning_ is cleared, since the elapsed time is counted only while the
    // clock runs.
    playedBeforeStart_ = playedSecondsLocked();
    clockRunning_ = false;
}

void PacedAudioSink::resume() {
    std::lock_guard lock(mutex_);
    if (!paused_) {
        return;
    }
    paused_ = false;
    // With nothing left to play the clock stays stopped, and the next write starts it.
    if (writtenSeconds_ > playedBeforeStart_) {
        start_ = Clock::now();
        clockRunning_ = true;
    }
}

void PacedAudioSink::close() {
    bool wasOpen;
    {
        std::lock_guard lock(mutex_);
        wasOpen = open_;
        open_ = false;
        clockRunning_ = false;
        writtenSeconds_ = playedBeforeStart_ = 0.0;
    }
    // closeTarget() runs once for each successful open, however often close() is called.
    if (wasOpen) {
        closeTarget();
    }
}

}  // namespace platform
