#pragma once
// Private to platform_ui: conversions between our bitmaps and cairo surfaces.
#include <cairo.h>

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

}  // namespace platform::cairo_support
