#pragma once
// Private to platform_ui: conversions between our bitmaps and cairo surfaces.
#include <cairo.h>

#include <algorithm>
#include <memory>

#include "platform/Image.h"
#include "platform/ui/Picture.h"

namespace platform::cairo_support {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// A premultiplied ARGB32 copy of a straight RGBA image.
SurfacePtr surfaceFromImage(const Image& image);
// The picture's surface, converted once and kept with the picture.
SurfacePtr surfaceFor(const Picture& picture);
// Straight RGBA of an ARGB32 surface, with a scale.
Image imageFromSurface(cairo_surface_t* surface, double scale);
SurfacePtr wrap(cairo_surface_t* s);

// One premultiplied colour channel back to straight under its alpha, rounded; an opaque or a
// fully transparent pixel keeps its channel.
inline unsigned unpremultiply(unsigned channel, unsigned alpha) {
    if (alpha == 255 || alpha == 0) return channel;
    return std::min(255u, (channel * 255 + alpha / 2) / alpha);
}

}  // namespace platform::cairo_support
