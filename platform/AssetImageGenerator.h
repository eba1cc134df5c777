#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

// Pictures and the duration of a video file or address (a path, "file://" or "http://"; the
// camera's addresses go through the network map and its loopback guard). The platform only
// declares it: the media engine installs the implementation at start-up (setFactory); without
// one, create() answers nothing and MediaAsset reads no duration.
//
// Threads: every method may be called from any thread. duration() and copyFrameAtTime() block
// the caller (open and decode); generateFramesAsynchronously() works on a thread of the
// generator's own and calls its handler there, one frame after the other in time order.
// cancelAllFrameGeneration() returns at once: an open or read that is blocked (a stalled
// server) gives up, and every request not yet answered reports Cancelled.
class AssetImageGenerator {
public:
    enum class Result { Succeeded, Failed, Cancelled };
    // (requested time, picture or nothing, the time of the picture delivered, result)
    using Handler = std::function<void(double requested, const std::optional<Image>& image, double actual, Result)>;
    using Factory = std::function<std::shared_ptr<AssetImageGenerator>(const std::string& url)>;

    // A generator for the address, or nothing when no engine is installed.
    static std::shared_ptr<AssetImageGenerator> create(const std::string& url);
    static void setFactory(Factory factory);

    virtual ~AssetImageGenerator() = default;

    // Pictures are scaled to fit inside this many pixels (aspect kept); 0 x 0: as decoded.
    virtual void setMaximumSize(Size pixels) = 0;
    // The duration in seconds; NaN when the address cannot be opened or does not say.
    virtual double duration() = 0;
    // The picture shown at `seconds` (decoded forward from the key frame before it); time 0 is
    // the first picture. Nothing when it cannot be read or was cancelled.
    virtual std::optional<Image> copyFrameAtTime(double seconds, double* actual = nullptr) = 0;
    // One handler call per time, in the order of the times (sorted ascending first).
    virtual void generateFramesAsynchronously(std::vector<double> times, Handler handler) = 0;
    virtual void cancelAllFrameGeneration() = 0;
};

// The duration of a media file or address, through the installed generator.
class MediaAsset {
public:
    // Seconds; nothing when no engine is installed or the address cannot be read.
    static std::optional<double> duration(const std::string& url);
};

}  // namespace platform
