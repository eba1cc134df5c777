#include "media/KSVideoFrameRGB.h"

#include <new>

#include "platform/Image.h"

std::uint8_t* KSVideoFrameRGB::resizeRGBBuffer(std::int64_t length) {
    if (length <= 0) {
        rgb_.reset();
        length_ = 0;
        return nullptr;
    }
    if (length != length_ || !rgb_) {
        rgb_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]);
        length_ = rgb_ ? length : 0;
    }
    return rgb_.get();
}

std::optional<platform::Image> KSVideoFrameRGB::asImage() const {
    const std::int64_t w = width();
    const std::int64_t h = height();
    if (w <= 0 || h <= 0 || !rgb_ || linesize_ < w * 3 || length_ < linesize_ * h || w > 1 << 15 || h > 1 << 15) {
        return std::nullopt;
    }
    platform::Image image(static_cast<int>(w), static_cast<int>(h));
    std::uint8_t* out = image.bytes();
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = rgb_.get() + y * linesize_;
        for (std::int64_t x = 0; x < w; ++x) {
            *out++ = row[x * 3];
            *out++ = row[x * 3 + 1];
            *out++ = row[x * 3 + 2];
            *out++ = 255;
        }
    }
    return image;
}
