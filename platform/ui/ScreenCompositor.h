#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

// One frame of the screen: the picture, and the rectangles (in pixels) where it differs from
// the frame before (the whole picture on a first frame; none when nothing changed). Frames
// are numbered: a host that missed one (someone else took a screenshot) takes the whole picture.
struct ScreenFrame {
    std::shared_ptr<const Image> image;
    std::vector<Rect> damage;
    std::uint64_t number = 0;
    bool changed() const { return !damage.empty(); }
};

// Composes the screen (every visible window by level, then the status bar) from the frame
// before: it compares each layer's state now (geometry, look, running animations and
// transitions, the drawing key of its view) with the last frame's, moves the pixels of
// scrolled content instead of drawing it again, and draws only the parts that changed, cut
// to them. The result is the same picture as one drawn from scratch. Each thread has its own
// compositor (the main thread's is the screen's). A frame handed out is never written
// again: while the caller holds it, the next frame is made in a copy.
class ScreenCompositor {
public:
    static ScreenCompositor& current();

    ScreenCompositor();
    ~ScreenCompositor();
    ScreenCompositor(const ScreenCompositor&) = delete;
    ScreenCompositor& operator=(const ScreenCompositor&) = delete;

    // The screen now at a scale (pixels a point).
    ScreenFrame compose(double scale);
    // Forgets the kept frame: the next is drawn whole.
    void invalidate();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
