/*
 * Turns a packed 24-bit picture into an opaque image of four bytes a pixel, once the size, line
 * size and buffer length are found to agree.
 */
#include "media/KSVideoFrameRGB.h"

#include "platform/Image.h"

std::optional<platform::Image> KSVideoFrameRGB::asImage() const {
    const std::int64_t w = width();
    const std::int64_t h = height();
    // The length test counts whole rows, padding included, so no row read below passes the end of
    // the buffer.
    const bool fits = w > 0 && h > 0 && w <= (1 << 15) && h <= (1 << 15) && rgb_.bytes() && linesize_ >= w * 3 &&
                      rgb_.length() >= linesize_ * h;
    if (!fits) {
        return std::nullopt;
    }
    platform::Image image(static_cast<int>(w), static_cast<int>(h));
    std::uint8_t* out = image.bytes();
    for (std::int64_t y = 0; y < h; ++y) {
        // With width 2 and a line size of 8, bytes 0 to 5 of a row are read and 6 and 7 skipped.
        const std::uint8_t* row = rgb_.bytes() + y * linesize_;
        for (std::int64_t x = 0; x < w; ++x) {
            *out++ = row[x * 3];
            *out++ = row[x * 3 + 1];
            *out++ = row[x * 3 + 2];
            *out++ = 255;
        }
    }
    return image;
}
