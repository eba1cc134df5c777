#include "player/KSPlaybackTimeTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Whole seconds beyond this are no video's: the labels stop there rather than overflow.
constexpr float kLongestSeconds = 1e9f;
}  // namespace

std::string KSPlaybackTimeTexts::timeText(long long seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

KSPlaybackTimeTexts KSPlaybackTimeTexts::at(double t, double d) {
    const float ft = std::isfinite(t) ? std::clamp(static_cast<float>(t), 0.0f, kLongestSeconds) : 0.0f;
    const float fd = std::isfinite(d) ? static_cast<float>(d) : 0.0f;
    KSPlaybackTimeTexts out{0, "00:00", "00:00"};
    // Without a known duration there is no position to show.
    if (!(fd > 0)) return out;
    out.sliderFraction = std::clamp(ft / fd, 0.0f, 1.0f);
    // The played time rounds halves up, the remaining time halves down, so the two add up to
    // the duration in whole seconds; past the end the remaining time stays at zero.
    out.played = timeText(static_cast<long long>(ft + 0.5f));
    const float left = std::clamp(fd - ft, 0.0f, kLongestSeconds);
    out.remaining = timeText(static_cast<long long>(left + 0.49999f));
    return out;
}

std::optional<double> KSPlaybackTimeTexts::seekSeconds(double fraction, double d) {
    if (!std::isfinite(d) || d <= 0 || std::isnan(fraction)) return std::nullopt;
    return std::floor(d * std::clamp(fraction, 0.0, 1.0));
}
