/*
 * Makes new pictures from views or from other pictures, either by drawing into an off-screen
 * renderer of the wanted size or by cropping or rewriting a copy of the bitmap, so the source
 * pictures stay unchanged. Apart from the two opaque grabs, which take a scale from the caller,
 * the results built here have scale 1. A null pointer is the answer when there is nothing to draw.
 * Plain scaling and content type detection are passed on to UIImageYYAdditions and NSDataAddition.
 */
#include "foundation/ui/UIImageAddition1.h"

#include <algorithm>
#include <cmath>

#include "foundation/NSDataAddition.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Transform.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using platform::Color;
using platform::Image;
using platform::ImageRenderer;
using platform::Picture;
using platform::PicturePtr;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace UIImageAddition1 {

namespace {

// What an opaque surface shows: the picture over black.
PicturePtr opaque(Image img) {
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x) {
            auto p = img.pixel(x, y);
            // Colour is stored without alpha multiplied in, so it is scaled here: white at alpha
            // 128 becomes grey 128 with alpha 255.
            double a = p.a / 255.0;
            img.setPixel(x, y, {static_cast<std::uint8_t>(std::lround(p.r * a)), static_cast<std::uint8_t>(std::lround(p.g * a)),
                                static_cast<std::uint8_t>(std::lround(p.b * a)), 255});
        }
    return Picture::make(std::move(img));
}

}  // namespace

PicturePtr grabScreenWithScale(double scale) {
    platform::Window* w = platform::Application::shared().keyWindow();
    if (!w) return nullptr;
    // A zero or negative scale falls back to 1.
    return opaque(platform::Renderer::renderView(*w, scale > 0 ? scale : 1));
}

PicturePtr grabImageWithView(platform::View& view, double scale) {
    return opaque(platform::Renderer::renderView(view, scale > 0 ? scale : 1));
}

PicturePtr captureView(platform::View& view, const Rect& frame) {
    Image img = platform::Renderer::renderView(view, 1.0);
    auto part = img.cropped(frame);
    if (!part) return nullptr;
    part->setScale(1.0);
    return Picture::make(std::move(*part));
}

PicturePtr mergeWithImage1(const PicturePtr& a, const PicturePtr& b, const Rect& fa, const Rect& fb, Size size) {
    if (size.width <= 0 || size.height <= 0) return nullptr;
    ImageRenderer r(size, 1.0);
    auto& ctx = r.context();
    ctx.setBlendMode(platform::BlendMode::Luminosity);
    // Either picture may be null and is then left out; the blend mode set above stays in force for
    // both draws.
    if (a) ctx.drawPicture(*a, fa, 1.0);
    if (b) ctx.drawPicture(*b, fb, 0.2);
    return r.picture();
}

PicturePtr maskImage(const PicturePtr& image, const PicturePtr& mask) {
    if (!image || !mask) return nullptr;
    const Image& src = image->bitmap();
    // The mask is brought to the source's pixel size so that one x, y pair addresses both bitmaps
    // in the loop.
    auto m = mask->bitmap().resized(src.pixelWidth(), src.pixelHeight());
    if (!m) return nullptr;
    Image out = src;
    for (int y = 0; y < out.pixelHeight(); ++y)
        for (int x = 0; x < out.pixelWidth(); ++x) {
            auto p = out.pixel(x, y);
            auto q = m->pixel(x, y);
            // The weights add up to 1, so the level runs from 0 (black) to 1 (white). A mask grey
            // of 128 turns a source alpha of 200 into 200 * (1 - 0.502), about 100. The mask's own
            // alpha is not used.
            double level = (0.299 * q.r + 0.587 * q.g + 0.114 * q.b) / 255.0;
            p.a = static_cast<std::uint8_t>(std::lround(p.a * (1.0 - level)));
            out.setPixel(x, y, p);
        }
    out.setScale(1.0);
    return Picture::make(std::move(out));
}

PicturePtr scaleImage(const PicturePtr& image, Size size) { return UIImageYYAdditions::scaleToSize(image, size); }

PicturePtr colorizeImage(const PicturePtr& image, const Color& color) {
    if (!image) return nullptr;
    Size s = image->size();
    if (s.width <= 0 || s.height <= 0) return nullptr;
    ImageRenderer r(s, 1.0);
    auto& ctx = r.context();
    Rect area(Point{}, s);
    ctx.setFillColor(color);
    ctx.fillThroughMask(image->bitmap(), area);
    // Switched only after the fill: the colour has to be laid down first, so that the picture has
    // something to multiply with.
    ctx.setBlendMode(platform::BlendMode::Multiply);
    ctx.drawPicture(*image, area);
    return r.picture();
}

std::optional<std::string> contentTypeForImageData(const platform::Data& data) {
    return NSDataAddition::contentTypeForImageData(data);
}

PicturePtr imageAtRect(const PicturePtr& image, const Rect& rect) {
    if (!image) return nullptr;
    auto part = image->bitmap().cropped(rect);
    if (!part) return nullptr;
    part->setScale(1.0);
    return Picture::make(std::move(*part));
}

// Example with a 200 x 100 picture and a 100 x 100 target: the factors are 0.5 and 1. Fit takes
// 0.5 and gives 100 x 50 at (0, 25); fill takes 1 and gives 200 x 100 at (-50, 0).
Rect aspectRect(Size img, Size target, bool fill) {
    if (img == target) return Rect(Point{}, img);
    // An empty picture has no aspect to keep; returning here also avoids the division by zero
    // below.
    if (img.width <= 0 || img.height <= 0) return Rect(Point{}, target);
    double fw = target.width / img.width, fh = target.height / img.height;
    double f = fill ? std::max(fw, fh) : std::min(fw, fh);
    double w = img.width * f, h = img.height * f;
    Rect r(0, 0, w, h);
    if (fill) {
        // Fill uses the larger factor, so the axis with the smaller one overflows the target and
        // gets a negative origin. With equal factors both axes match and the origin stays at zero.
        if (fw < fh) r.origin.x = (target.width - w) / 2;
        else if (fw > fh) r.origin.y = (target.height - h) / 2;
    } else {
        // Fit uses the smaller factor, so the axis with the larger one has room left, which is
        // split evenly on both sides.
        if (fw > fh) r.origin.x = (target.width - w) / 2;
        else if (fw < fh) r.origin.y = (target.height - h) / 2;
    }
    return r;
}

namespace {
// Shared by the fill and fit functions. The renderer has the target's size, so what fill places
// outside it is lost, while fit leaves the margins undrawn.
PicturePtr drawAspect(const PicturePtr& image, Size target, bool fill) {
    if (!image || target.width <= 0 || target.height <= 0) return nullptr;
    ImageRenderer r(target, 1.0);
    r.context().drawPicture(*image, aspectRect(image->size(), target, fill));
    return r.picture();
}
}  // namespace

PicturePtr imageByScalingProportionallyToMinimumSize(const PicturePtr& image, Size target) {
    return drawAspect(image, target, true);
}

PicturePtr imageByScalingProportionallyToSize(const PicturePtr& image, Size target) {
    return drawAspect(image, target, false);
}

PicturePtr imageByScalingToSize(const PicturePtr& image, Size target) { return UIImageYYAdditions::scaleToSize(image, target); }

PicturePtr imageRotatedByDegrees(const PicturePtr& image, double degrees) {
    if (!image) return nullptr;
    double radians = degrees / 180.0 * M_PI;
    Size s = image->size();
    // The rectangle turns about its corner, which moves the box's origin, so only the width and
    // height are used: 200 x 100 turned by 90 degrees needs 100 x 200.
    Rect box = platform::AffineTransform::rotation(radians).apply(Rect(Point{}, s));
    // The turned frame, with the noise of the trigonometry rounded away.
    Size out{std::round(box.width() * 1e6) / 1e6, std::round(box.height() * 1e6) / 1e6};
    if (out.width <= 0 || out.height <= 0) return nullptr;
    ImageRenderer r(out, 1.0);
    auto& ctx = r.context();
    // The origin goes to the middle of the output before the turn, and the picture is then drawn
    // centred on it, so it turns about its own centre. Turning first would shift it along the
    // turned axes and out of the frame.
    ctx.translate(out.width / 2, out.height / 2);
    ctx.rotate(radians);
    ctx.drawPicture(*image, Rect(-s.width / 2, -s.height / 2, s.width, s.height));
    return r.picture();
}

}  // namespace UIImageAddition1
