/*
 * Makes pictures from views, files and plain colours, and alters existing ones by drawing them
 * into an off-screen renderer or by changing a copy of their bitmap. A null picture ends a
 * function early with a null result. Bitmap pixels hold colour without alpha multiplied in, so the
 * grey and blur functions multiply it in themselves. The blur does so into four channel arrays,
 * runs boxBlur over them three times, divides the alpha out again and then applies saturation and
 * tint.
 */
#include "foundation/ui/UIImageYYAdditions.h"

#include <algorithm>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

using platform::Color;
using platform::Image;
using platform::ImageRenderer;
using platform::Picture;
using platform::PicturePtr;
using platform::Rect;
using platform::Size;

namespace UIImageYYAdditions {

PicturePtr imageWithView(platform::View& view) { return Picture::make(platform::Renderer::renderView(view, 1.0)); }

PicturePtr imageNamed(const std::string& name, const std::optional<std::string>& bundleName) {
    if (bundleName) return Picture::fromFile(platform::Bundle::resourcesPath() + "/" + *bundleName + "/" + name);
    return Picture::named(name);
}

PicturePtr imageWithColor(const Color& color, Size size) {
    if (size.width <= 0 || size.height <= 0) return nullptr;
    ImageRenderer r(size, 1.0);
    r.context().setFillColor(color);
    // Copy replaces pixels, alpha included, so a translucent colour is stored as given.
    r.context().setBlendMode(platform::BlendMode::Copy);
    r.context().fillRect(Rect(platform::Point{}, size));
    return r.picture();
}

PicturePtr scaleToSize(const PicturePtr& image, Size size) {
    if (!image || size.width <= 0 || size.height <= 0) return nullptr;
    ImageRenderer r(size, 1.0);
    r.context().drawPicture(*image, Rect(platform::Point{}, size));
    return r.picture();
}

PicturePtr imageWithAlpha(const PicturePtr& image, double alpha) {
    if (!image) return nullptr;
    ImageRenderer r(image->size(), platform::Screen::scale());
    r.context().drawPicture(*image, Rect(platform::Point{}, image->size()), alpha);
    return r.picture();
}

PicturePtr cropWithCropRect(const PicturePtr& image, const Rect& rect) {
    if (!image) return nullptr;
    double s = image->scale();
    // At scale 2 a rectangle of 20 x 20 points at (10, 10) becomes 40 x 40 pixels at (20, 20);
    // setting the scale on the part below makes it measure 20 x 20 points again.
    Rect pixels(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
    // Image::cropped cuts the rectangle to the picture and answers nothing for an empty part.
    auto part = image->bitmap().cropped(pixels);
    if (!part) return nullptr;
    part->setScale(s);
    return Picture::make(std::move(*part));
}

PicturePtr grayscaleImage(const PicturePtr& image) {
    if (!image) return nullptr;
    // Fractions are cut, so a width of 10.7 gives 10 pixels and the whole picture is squeezed into
    // them; a side under one point gives no picture.
    int w = static_cast<int>(image->size().width), h = static_cast<int>(image->size().height);
    if (w <= 0 || h <= 0) return nullptr;
    ImageRenderer r(Size{static_cast<double>(w), static_cast<double>(h)}, 1.0);
    r.context().drawPicture(*image, Rect(0, 0, w, h));
    Image img = r.image();
    // Without alpha: what was transparent reads as black.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = img.pixel(x, y);
            double a = p.a / 255.0;
            // Multiplying by alpha equals laying the pixel over black: white at alpha 128 gives
            // 128.
            double l = (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * a;
            auto g = static_cast<std::uint8_t>(std::clamp(std::lround(l), 0L, 255L));
            img.setPixel(x, y, {g, g, g, 255});
        }
    img.setScale(1.0);
    return Picture::make(std::move(img));
}

namespace {

// One horizontal and one vertical box-blur pass over premultiplied channels.
void boxBlur(std::vector<double>& ch, int w, int h, int r) {
    if (r <= 0) return;
    // The horizontal result needs its own buffer: written in place, blurred values would enter the
    // sum when they leave the window.
    std::vector<double> tmp(ch.size());
    for (int y = 0; y < h; ++y) {
        double sum = 0;
        // With r = 1 the row 10, 20, 30 starts at 10 + 10 + 20 = 40, giving 13.3; the step then
        // adds 30 and takes off 10, so the middle becomes 60 / 3 = 20.
        for (int x = -r; x <= r; ++x) sum += ch[static_cast<std::size_t>(y * w + std::clamp(x, 0, w - 1))];
        for (int x = 0; x < w; ++x) {
            tmp[static_cast<std::size_t>(y * w + x)] = sum / (2 * r + 1);
            sum += ch[static_cast<std::size_t>(y * w + std::clamp(x + r + 1, 0, w - 1))] -
                   ch[static_cast<std::size_t>(y * w + std::clamp(x - r, 0, w - 1))];
        }
    }
    // The same sliding sum down the columns, reading tmp and writing the final values back into
    // ch.
    for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int y = -r; y <= r; ++y) sum += tmp[static_cast<std::size_t>(std::clamp(y, 0, h - 1) * w + x)];
        for (int y = 0; y < h; ++y) {
            ch[static_cast<std::size_t>(y * w + x)] = sum / (2 * r + 1);
            sum += tmp[static_cast<std::size_t>(std::clamp(y + r + 1, 0, h - 1) * w + x)] -
                   tmp[static_cast<std::size_t>(std::clamp(y - r, 0, h - 1) * w + x)];
        }
    }
}

}  // namespace

// A factor of 1 leaves the saturation as it is.
PicturePtr imageWithBlurColor(const PicturePtr& image, const std::optional<Color>& tint, double radius) {
    return imageWithBlurColor(image, tint, radius, 1.0);
}

PicturePtr imageWithBlurColor(const PicturePtr& image, const std::optional<Color>& tint, double radius,
                              double saturationFactor) {
    if (!image || image->bitmap().isEmpty()) return nullptr;
    Image img = image->bitmap();
    int w = img.pixelWidth(), h = img.pixelHeight();
    std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<double> ch[4];
    for (auto& c : ch) c.resize(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = img.pixel(x, y);
            std::size_t i = static_cast<std::size_t>(y * w + x);
            // Colour is weighted by alpha before blurring so that the hidden colour of transparent
            // pixels does not bleed into their neighbours.
            double a = p.a / 255.0;
            ch[0][i] = p.r * a;
            ch[1][i] = p.g * a;
            ch[2][i] = p.b * a;
            ch[3][i] = p.a;
        }
    // Three box passes approach a gaussian of the radius (in pixels of the picture).
    int r = static_cast<int>(std::lround(std::max(0.0, radius) * image->scale() / 3.0));
    for (int pass = 0; pass < 3; ++pass)
        for (auto& c : ch) boxBlur(c, w, h, r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t i = static_cast<std::size_t>(y * w + x);
            double a = ch[3][i];
            // Divides the alpha out again; the channel holds 0-255, hence a / 255. Zero alpha
            // gives black instead of a division by zero.
            double rr = a > 0 ? ch[0][i] / (a / 255.0) : 0, gg = a > 0 ? ch[1][i] / (a / 255.0) : 0,
                   bb = a > 0 ? ch[2][i] / (a / 255.0) : 0;
            double l = 0.299 * rr + 0.587 * gg + 0.114 * bb;
            // Moves each channel away from or towards its grey level: 0 gives grey, above 1 gives
            // stronger colour. Results may leave 0-255 and are clamped only when stored.
            rr = l + (rr - l) * saturationFactor;
            gg = l + (gg - l) * saturationFactor;
            bb = l + (bb - l) * saturationFactor;
            if (tint && tint->alpha > 0) {
                double t = tint->alpha;
                // A red channel of 100 under a tint of red 1 and alpha 0.5 becomes 50 + 127.5,
                // stored as 178. The tint changes colour only; the pixel keeps its blurred alpha.
                rr = rr * (1 - t) + tint->red * 255 * t;
                gg = gg * (1 - t) + tint->green * 255 * t;
                bb = bb * (1 - t) + tint->blue * 255 * t;
            }
            auto c8 = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
            img.setPixel(x, y, {c8(rr), c8(gg), c8(bb), c8(a)});
        }
    return Picture::make(std::move(img));
}

}  // namespace UIImageYYAdditions
