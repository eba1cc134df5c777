#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

// The decoder's stream facts: what opening (and later decoding) learns about the chosen streams,
// read by every thread without waiting, also while a read blocks; and the stream description
// ("format", "bitrate", "metadata", "video", "audio"), built on the first ask and kept.
//
// Threads: the facts are written under the decoder's condition lock (opening, choosing another
// audio stream, decoding a picture of a new size, closing) and read anywhere; they are atomics.
// The description is built and read under its own lock, taken before the condition lock.
struct KSStreamInfo {
    std::atomic<double> videoTimeBase{0.04};
    std::atomic<double> audioTimeBase{0.025};
    std::atomic<double> fps{0.0};
    std::atomic<unsigned> width{0}, height{0};
    std::atomic<double> sampleRate{0.0};
    std::atomic<int> channelCount{0};
    std::atomic<int> videoCodecId{0};        // AV_CODEC_ID_NONE
    std::atomic<int> videoPixelFormat{-1};   // AV_PIX_FMT_NONE
    std::atomic<int> selectedAudioPosition{-1};
    std::atomic<unsigned> videoFrameFormat{0};  // 0 YUV, 1 RGB

    // The kept description, or the one `build` gives (kept unless it gives none).
    nlohmann::json describe(const std::function<std::optional<nlohmann::json>()>& build) {
        std::lock_guard lock(describeMutex_);
        if (!description_) {
            description_ = build();
            if (!description_) {
                return nlohmann::json::object();
            }
        }
        return *description_;
    }

private:
    std::mutex describeMutex_;
    std::optional<nlohmann::json> description_;
};
