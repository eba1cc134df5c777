#pragma once
// Clips whose every picture carries its number (sim/rtsp/FrameCounter.h), and the reading of
// that number from a picture a player shows, drawn scaled into its view: a test of a player
// tells by it which picture is on the screen.
#include "platform/Image.h"
#include "sim/rtsp/FrameCounter.h"
#include "sim/rtsp/SampleMedia.h"

namespace testing_support {

// 640 x 360 at 25 pictures a second, a key frame a second, the index first (MP4).
inline sim::SampleMediaOptions numberedClipOptions(double seconds) {
    sim::SampleMediaOptions o;
    o.width = 640;
    o.height = 360;
    o.fps = 25;
    o.gop = 25;
    o.seconds = seconds;
    o.frameCounter = true;
    o.faststart = true;
    return o;
}

// The number burnt into `image`, a picture of a clip `clipWidth` x `clipHeight` drawn at any size.
inline int pictureNumber(const platform::Image& image, int clipWidth = 640, int clipHeight = 360) {
    if (image.isEmpty()) return -1;
    const double sx = double(image.pixelWidth()) / clipWidth, sy = double(image.pixelHeight()) / clipHeight;
    const int y = int((sim::FrameCounter::kBlock / 2) * sy);
    int number = 0;
    for (int bit = 0; bit < sim::FrameCounter::kBits; ++bit) {
        const int x = int((bit * sim::FrameCounter::kBlock + sim::FrameCounter::kBlock / 2) * sx);
        if (image.pixel(x, y).g >= 128) number |= 1 << bit;
    }
    return number;
}

}  // namespace testing_support
