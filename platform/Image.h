#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Data.h"
#include "platform/Geometry.h"

namespace platform {

// A decoded picture: straight (not premultiplied) RGBA, 8 bits a channel, rows top first.
// `scale` is the number of pixels a point holds (1, 2 or 3), as the phone's images carry it;
// the size in points is the pixel size divided by the scale.
class Image {
public:
    Image() = default;
    // A picture of the given pixel size, filled with transparent black.
    Image(int pixelWidth, int pixelHeight, double scale = 1.0);

    static std::optional<Image> decode(const Data& bytes, double scale = 1.0);  // PNG or JPEG
    static std::optional<Image> decodeFile(const std::string& path);            // "@2x" in the name sets the scale

    enum class Format { Unknown, PNG, JPEG, GIF, TIFF, WebP };
    // What the leading bytes say the data is; Unknown for empty or foreign data.
    static Format sniff(const Data& bytes);

    Data pngData() const;                       // empty for an empty image
    Data jpegData(double quality = 0.9) const;  // quality 0..1; alpha is dropped

    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    void setScale(double s) { scale_ = s > 0 ? s : 1.0; }
    Size size() const { return {width_ / scale_, height_ / scale_}; }  // in points

    // Pixel access; coordinates outside the picture read as transparent and are not written.
    struct RGBA {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const RGBA&) const = default;
    };
    RGBA pixel(int x, int y) const;
    void setPixel(int x, int y, RGBA c);
    void fill(RGBA c);

    std::uint8_t* bytes() { return pixels_.data(); }
    const std::uint8_t* bytes() const { return pixels_.data(); }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }

    // The part inside a rectangle in pixels, intersected with the picture; nothing when that is empty.
    std::optional<Image> cropped(Rect pixelRect) const;
    // Resampled to a new pixel size (bilinear); nothing for an empty target.
    std::optional<Image> resized(int pixelWidth, int pixelHeight) const;

private:
    int width_ = 0;
    int height_ = 0;
    double scale_ = 1.0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace platform
