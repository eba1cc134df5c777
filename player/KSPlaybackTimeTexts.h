#pragma once
#include <optional>
#include <string>

// What a video player's bar shows for a position, and where a slider drag seeks: the rules of
// the base video player screen, on their own. Times are seconds, computed in single precision
// as the labels always were. A duration that is 0, unknown or not a number shows "00:00" for
// both times and the slider at 0, and seeks nowhere; the remaining time never goes below
// "00:00". Any thread.
struct KSPlaybackTimeTexts {
    double sliderFraction = 0;  // 0 to 1
    std::string played, remaining;

    // At time t of a video of duration d.
    static KSPlaybackTimeTexts at(double t, double d);
    // Where a drag to a slider fraction seeks, in whole seconds; nothing while d is not known.
    static std::optional<double> seekSeconds(double fraction, double d);
    // "%02d:%02d" of whole seconds; minutes are not capped.
    static std::string timeText(long long seconds);
};
