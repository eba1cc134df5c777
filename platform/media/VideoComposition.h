#pragma once
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

// How the exporter draws a composition's pictures: the size it renders at, the rate it renders
// at, the composition track shown (untransformed, over the whole time line), and layers laid
// over the picture. Layer frames are in the parent layer's space as the phone's layers have
// it: pixels of the render size, origin at the bottom left, y upwards. Plain data.
struct VideoComposition {
    struct FrameDuration {
        std::int64_t value = 0;
        std::int32_t timescale = 0;  // 1/20 s is {1, 20}
        double seconds() const { return timescale > 0 ? double(value) / timescale : 0.0; }
    };
    struct Layer {
        Image contents;        // scaled to the frame when the sizes differ
        Rect frame;
        double opacity = 1.0;
    };

    Size renderSize;
    FrameDuration frameDuration;
    int trackID = 0;
    // Drawn over the picture in order (the last on top).
    std::vector<Layer> overlayLayers;
};

}  // namespace platform
