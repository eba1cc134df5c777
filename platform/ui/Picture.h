#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/Data.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

class Picture;
// Views hold pictures by shared pointer; a null pointer is "no image".
using PicturePtr = std::shared_ptr<const Picture>;

// An image as views show it: an immutable bitmap with its scale (pixels per point), optional
// stretch caps (the middle stretches, the caps keep their size) and a rendering mode (drawn in
// its own colours, or as a template tinted with the view's tint colour).
class Picture {
public:
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

    explicit Picture(Image bitmap);
    static PicturePtr make(Image bitmap) { return std::make_shared<const Picture>(std::move(bitmap)); }

    // A named image of the app's bundle (resources/images/<name>[@2x|@3x].png or .jpg, the
    // screen's scale preferred), cached by name and scale. Nothing when the bundle has none.
    static PicturePtr named(const std::string& name);
    // Tests: forget the named-image cache.
    static void clearCache();
    // A file read without caching; "@2x" in the name sets the scale.
    static PicturePtr fromFile(const std::string& path);
    static PicturePtr fromData(const Data& bytes, double scale = 1.0);

    const Image& bitmap() const { return bitmap_; }
    Size size() const { return bitmap_.size(); }  // in points
    double scale() const { return bitmap_.scale(); }
    EdgeInsets capInsets() const { return caps_; }
    bool isStretchable() const { return caps_ != EdgeInsets{}; }
    RenderingMode renderingMode() const { return mode_; }

    // A copy whose left and top caps are given (right and bottom caps mirror them less one
    // point), as stretchable images are made from a cap width and height.
    PicturePtr stretchable(int leftCapWidth, int topCapHeight) const;
    PicturePtr resizable(EdgeInsets caps) const;
    PicturePtr withRenderingMode(RenderingMode mode) const;
    PicturePtr withScale(double scale) const;

    Data pngData() const { return bitmap_.pngData(); }
    Data jpegData(double quality) const { return bitmap_.jpegData(quality); }

    // Drawing keeps a converted copy of the bitmap with the picture (renderer use only).
    std::shared_ptr<void> drawingCache() const;
    void setDrawingCache(std::shared_ptr<void> cache) const;

private:
    mutable std::shared_ptr<void> drawingCache_;
    Image bitmap_;
    EdgeInsets caps_;
    RenderingMode mode_ = RenderingMode::Automatic;
};

}  // namespace platform
