#pragma once
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/Picture.h"

namespace platform {
class View;
}

// Making and changing pictures. A null picture in gives a null picture out.
namespace UIImageYYAdditions {

// The view's layer drawn into a picture of its bounds' size at scale 1.
platform::PicturePtr imageWithView(platform::View& view);
// With a bundle name: the file <resources>/<bundle>/<name>, read without caching; without
// one: the named picture of the bundle (cached).
platform::PicturePtr imageNamed(const std::string& name, const std::optional<std::string>& bundleName);
// A picture of the size (scale 1) filled with the colour.
platform::PicturePtr imageWithColor(const platform::Color& color, platform::Size size);
// Drawn to fill a size at scale 1 (the aspect is not kept).
platform::PicturePtr scaleToSize(const platform::PicturePtr& image, platform::Size size);
// Drawn with an alpha at the screen's scale.
platform::PicturePtr imageWithAlpha(const platform::PicturePtr& image, double alpha);
// The part inside a rectangle in points (times the picture's scale in pixels), keeping the
// scale. The rectangle is cut to the picture; nothing when no part of it is inside.
platform::PicturePtr cropWithCropRect(const platform::PicturePtr& image, const platform::Rect& rect);
// An opaque grey copy, one pixel a point (scale 1).
platform::PicturePtr grayscaleImage(const platform::PicturePtr& image);
// A blurred copy: box blur of the radius (three passes), the saturation multiplied by the
// factor, then the tint laid over with its own alpha.
platform::PicturePtr imageWithBlurColor(const platform::PicturePtr& image, const std::optional<platform::Color>& tint,
                                        double radius);
platform::PicturePtr imageWithBlurColor(const platform::PicturePtr& image, const std::optional<platform::Color>& tint,
                                        double radius, double saturationFactor);

}  // namespace UIImageYYAdditions
