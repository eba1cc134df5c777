#include "media/KSVideoFrameYUV.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>

bool KSVideoFrameYUV::fillFromPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width,
                                     int height) {
    if (width <= 0 || height <= 0 || !planes[0] || !planes[1] || !planes[2]) {
        return false;
    }
    std::uint8_t* out = resizeYUVBuffer(packedLength(width, height));
    if (!out) {
        return false;
    }
    const std::int64_t widths[3] = {width, chromaWidth(width), chromaWidth(width)};
    const std::int64_t rows[3] = {height, chromaHeight(height), chromaHeight(height)};
    for (int p = 0; p < 3; ++p) {
        const std::int64_t stride = linesizes[p];
        const std::int64_t copy = std::min<std::int64_t>(std::llabs(stride), widths[p]);
        for (std::int64_t y = 0; y < rows[p]; ++y) {
            std::memcpy(out, planes[p] + y * stride, static_cast<std::size_t>(copy));
            if (copy < widths[p]) {
                std::memset(out + copy, 0, static_cast<std::size_t>(widths[p] - copy));
            }
            out += widths[p];
        }
    }
    setWidth(width);
    setHeight(height);
    return true;
}
