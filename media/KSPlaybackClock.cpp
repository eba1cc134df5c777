/*
 * Stores the source time at which stream time 0 plays and gets the elapsed time by subtracting it
 * from a fresh reading. reset and startIfStopped set that start date, elapsed reads it, and isDue
 * calls elapsed and reset to judge the head picture and correct the clock. Those that need the
 * time read it before locking, because now() takes the same non-recursive mutex.
 */
#include "media/KSPlaybackClock.h"

#include <chrono>
#include <cmath>

namespace {
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

KSPlaybackClock::KSPlaybackClock() : now_(monotonicSeconds) {}

void KSPlaybackClock::setTimeSource(std::function<double()> now) {
    std::lock_guard lock(mutex_);
    now_ = now ? std::move(now) : std::function<double()>(monotonicSeconds);
}

double KSPlaybackClock::now() const {
    std::function<double()> source;
    {
        std::lock_guard lock(mutex_);
        source = now_;
    }
    return source();  // outside the lock: a test's source may take its time
}

void KSPlaybackClock::setStartTime(double seconds) {
    std::lock_guard lock(mutex_);
    startTime_ = seconds;
}

void KSPlaybackClock::reset(double position) {
    const double t = now();
    std::lock_guard lock(mutex_);
    // With t = 100, position 2 and start time 0, the start date is 98, so a later reading of 100.5
    // gives 2.5 elapsed.
    startDate_ = t - (position + startTime_);
    running_ = true;
}

bool KSPlaybackClock::startIfStopped(double position) {
    const double t = now();
    std::lock_guard lock(mutex_);
    if (running_) {
        return false;
    }
    startDate_ = t - (position + startTime_);
    running_ = true;
    return true;
}

std::optional<double> KSPlaybackClock::elapsed() const {
    const double t = now();
    std::lock_guard lock(mutex_);
    if (!running_) {
        return std::nullopt;
    }
    return t - startDate_;
}

void KSPlaybackClock::stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

KSPlaybackClock::Due KSPlaybackClock::isDue(double headPosition, std::optional<double> newestPosition, bool live,
                                             std::optional<double> nextPicturePosition) {
    auto e = elapsed();
    if (!e) {
        reset(headPosition);
        e = elapsed();
    }
    const double now = *e;
    Due answer;
    if (live) {
        if (newestPosition && *newestPosition - now > kLiveAheadLimit) {
            reset(*newestPosition);
            answer.liveReset = true;
        }
    } else if (std::fabs(now - headPosition) > kFileDriftLimit) {
        reset(headPosition);
    }
    // Uses the reading from before any reset: for a file with the head at 10 and the clock at 9.2,
    // the clock moves to the head but this call still answers not due.
    answer.due = now > headPosition;
    answer.late = live && answer.due && nextPicturePosition && now > *nextPicturePosition;
    return answer;
}
