#pragma once
#include <optional>
#include <string>

#include "platform/Data.h"
#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/Picture.h"

namespace platform {
class View;
}

// More picture making: screen grabs, merges, masks, tints, aspect fit and fill, rotation.
// A null picture in gives a null picture out.
namespace UIImageAddition1 {

// The key window drawn opaque at a scale.
platform::PicturePtr grabScreenWithScale(double scale);
// The view drawn opaque at a scale.
platform::PicturePtr grabImageWithView(platform::View& view, double scale);
// The view drawn at scale 1, then cut to a rectangle (points = pixels).
platform::PicturePtr captureView(platform::View& view, const platform::Rect& frame);
// Two pictures in two rectangles of a new one (scale 1), both with the luminosity blend,
// the second at alpha 0.2.
platform::PicturePtr mergeWithImage1(const platform::PicturePtr& image1, const platform::PicturePtr& image2,
                                     const platform::Rect& frame1, const platform::Rect& frame2, platform::Size size);
// The picture through a mask: where the mask is dark the picture shows, where it is light it
// does not (the mask's grey level is an inverse alpha). Scale 1.
platform::PicturePtr maskImage(const platform::PicturePtr& image, const platform::PicturePtr& mask);
platform::PicturePtr scaleImage(const platform::PicturePtr& image, platform::Size size);
// The picture tinted: the colour where the picture is, multiplied with it. Scale 1.
platform::PicturePtr colorizeImage(const platform::PicturePtr& image, const platform::Color& color);
// "image/jpeg", "image/png", "image/gif", "image/tiff" by the first byte; nothing otherwise.
std::optional<std::string> contentTypeForImageData(const platform::Data& data);

// The part inside a rectangle in pixels (cut to the picture; nothing when none), scale 1.
platform::PicturePtr imageAtRect(const platform::PicturePtr& image, const platform::Rect& rect);
// Aspect fill and aspect fit into a target size (scale 1), centred along one axis.
platform::PicturePtr imageByScalingProportionallyToMinimumSize(const platform::PicturePtr& image, platform::Size target);
platform::PicturePtr imageByScalingProportionallyToSize(const platform::PicturePtr& image, platform::Size target);
platform::PicturePtr imageByScalingToSize(const platform::PicturePtr& image, platform::Size target);
// Turned by degrees (clockwise on the screen) in a picture of the turned bounding box.
platform::PicturePtr imageRotatedByDegrees(const platform::PicturePtr& image, double degrees);

// Where aspect fill and fit draw a picture of a size in a target (the rectangle of the rule).
platform::Rect aspectRect(platform::Size image, platform::Size target, bool fill);

}  // namespace UIImageAddition1
