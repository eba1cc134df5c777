#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>

#include "media/KSFrameBuffer.h"
#include "media/KSVideoFrame.h"

namespace platform {
class Image;
}

// A decoded picture as packed 24-bit RGB rows (red, green, blue), `iLinesize` bytes a row,
// which may exceed width x 3. The frame owns its buffer.
class KSVideoFrameRGB : public KSVideoFrame {
public:
    unsigned format() const override { return kFormatRGB; }
    std::size_t byteSize() const override { return static_cast<std::size_t>(std::max<std::int64_t>(0, rgb_.length())); }

    std::uint8_t* pRGB() const { return rgb_.bytes(); }
    // Length of the buffer: iLinesize x height.
    std::int64_t iRGBDataLen() const { return rgb_.length(); }
    // Makes the buffer `length` bytes long and answers it; 0 or less releases it. A buffer of
    // another length is released and a new, uninitialised one allocated.
    std::uint8_t* resizeRGBBuffer(std::int64_t length) { return rgb_.resize(length); }

    std::int64_t iLinesize() const { return linesize_; }
    void setILinesize(std::int64_t linesize) { linesize_ = linesize; }

    // The picture as an image of width x height pixels (opaque), leaving out the padding at
    // the end of each row; nothing when the size or the buffer does not make a picture.
    std::optional<platform::Image> asImage() const;

private:
    KSFrameBuffer rgb_;
    std::int64_t linesize_ = 0;
};
