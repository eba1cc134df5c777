#pragma once
#include <memory>
#include <string>

namespace sim {

// The square's video clips as server-sim serves them, generated once per process with FFmpeg's
// libraries (H.264 + AAC, 320 x 180): an MP4 whose index comes after its media data, the same
// with its index first ("faststart"), and the same picture as an MPEG-TS stream, which is sent
// without a length. Empty when the encoders are missing.
// Thread-safe.
class SampleClips {
public:
    static constexpr double kSeconds = 6.0;
    static std::shared_ptr<const std::string> mp4();
    static std::shared_ptr<const std::string> faststartMp4();
    static std::shared_ptr<const std::string> transportStream();
};

}  // namespace sim
