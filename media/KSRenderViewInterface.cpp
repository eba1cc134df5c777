#include "media/KSRenderViewInterface.h"

#include <cstring>
#include <vector>

#include "media/KSVideoFrameYUV.h"

void KSRenderViewInterface::drawPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width,
                                       int height) {
    if (width <= 0 || height <= 0 || !planes[0] || !planes[1] || !planes[2]) {
        return;
    }
    // One buffer per drawing thread, kept between pictures: no allocation while the size holds.
    thread_local KSVideoFrameYUV packed;
    if (packed.fillFromPlanes(planes, linesizes, width, height)) {
        drawPicture(packed.pYUVBuffer(), width, height);
    }
}
