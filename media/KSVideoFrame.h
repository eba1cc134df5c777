#pragma once
#include <cstdint>

#include "media/KSMediaFrame.h"

// A decoded picture in one of two pixel layouts; each subclass answers its own `format`.
class KSVideoFrame : public KSMediaFrame {
public:
    static constexpr unsigned kFormatYUV = 0;
    static constexpr unsigned kFormatRGB = 1;

    unsigned type() const override { return kTypeVideo; }
    virtual unsigned format() const = 0;

    // Picture size in pixels (the video codec's size).
    std::int64_t width() const { return width_; }
    void setWidth(std::int64_t width) { width_ = width; }
    std::int64_t height() const { return height_; }
    void setHeight(std::int64_t height) { height_ = height; }

private:
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};
