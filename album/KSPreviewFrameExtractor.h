#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/Picture.h"

// The nine preview frames of one camera video, taken over HTTP with the platform's frame
// generator, for the video detail's strips. `open` makes the generator and reads the file's
// duration off the main thread (opening the camera's file waits for the camera); `generate`
// asks for the frames at frameTimes() of that duration and hands each one, with its 4:3
// thumbnail, to the main loop in the order they come. When all nine fail, or there is nothing
// to ask, `failed` runs once.
//
// One extraction at a time: `cancel` (also a new `open`, and the destructor) stops the frames
// not delivered yet, and nothing of the cancelled extraction reaches the caller afterwards.
// Main thread only; the generator's handlers run on its worker and touch only the extraction's
// own state, under its lock.
class KSPreviewFrameExtractor {
public:
    static constexpr int kFrameCount = 9;
    // The duration in seconds; NaN when the file cannot be opened or does not say.
    using Opened = std::function<void(double seconds)>;
    using Arrived = std::function<void(double requested, platform::PicturePtr frame, platform::PicturePtr thumb)>;
    using Failed = std::function<void()>;

    KSPreviewFrameExtractor() = default;
    ~KSPreviewFrameExtractor();
    KSPreviewFrameExtractor(const KSPreviewFrameExtractor&) = delete;
    KSPreviewFrameExtractor& operator=(const KSPreviewFrameExtractor&) = delete;

    void open(const std::string& url, Opened opened);
    // Frames of at most the screen's pixels; nothing once cancelled.
    void generate(double seconds, Arrived arrived, Failed failed);
    void cancel();

    // The nine times of the frames, i x d / 8 for i = 0..8 (each through single precision);
    // nothing for a duration that is 0, negative, unknown or not a number.
    static std::optional<std::vector<double>> frameTimes(double seconds);
    // The thumbnail's part of a frame: 4/3 x its height wide, its full height, centred; never
    // wider than the frame.
    static platform::Rect thumbnailCropRect(platform::Size frame);

private:
    struct Extraction;
    std::shared_ptr<Extraction> current_;
};
