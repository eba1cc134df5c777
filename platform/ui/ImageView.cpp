/*
 * Shows one still picture or a list of frames, placed in the bounds by the content mode. No timer
 * here steps the animation: the frame is worked out from the clock each time it is asked for, and
 * drawing, fitting and the drawing key go through that same answer. Once a set number of repeats
 * has run out no frame is given, and the still picture shows again.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

// Aspect modes scale both sides by one factor and centre the result. A 200 x 100 picture in 100 x
// 100 bounds has the factors 0.5 and 1: fit takes 0.5 and gives 100 x 50 at y 25, fill takes 1 and
// gives 200 x 100 at x -50. Parts outside the bounds are not cut here.
Rect contentRect(ContentMode mode, Size s, const Rect& b) {
    auto place = [&](double x, double y) { return Rect(b.x() + x, b.y() + y, s.width, s.height); };
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An empty picture has no aspect to keep and would divide by zero below.
            if (s.width <= 0 || s.height <= 0) return b;
            double fx = b.width() / s.width, fy = b.height() / s.height;
            double f = mode == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
            double w = s.width * f, h = s.height * f;
            return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
        }
        case ContentMode::Center: return place((b.width() - s.width) / 2, (b.height() - s.height) / 2);
        case ContentMode::Top: return place((b.width() - s.width) / 2, 0);
        case ContentMode::Bottom: return place((b.width() - s.width) / 2, b.height() - s.height);
        case ContentMode::Left: return place(0, (b.height() - s.height) / 2);
        case ContentMode::Right: return place(b.width() - s.width, (b.height() - s.height) / 2);
        case ContentMode::TopLeft: return place(0, 0);
        case ContentMode::TopRight: return place(b.width() - s.width, 0);
        case ContentMode::BottomLeft: return place(0, b.height() - s.height);
        case ContentMode::BottomRight: return place(b.width() - s.width, b.height() - s.height);
    }
    return b;
}

// The base class is initialised before image_, so the size is read before the pointer is moved
// away.
ImageView::ImageView(PicturePtr image) : View(Rect(Point{}, image ? image->size() : Size{})), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setAnimationImages(std::vector<PicturePtr> frames) {
    frames_ = std::move(frames);
    if (frames_.empty()) animating_ = false;
}

void ImageView::startAnimating() {
    // A start while the flag is set keeps the running animation's clock instead of jumping back to
    // its first frame.
    if (frames_.empty() || animating_) return;
    animating_ = true;
    animationStart_ = mediaTime();
}

void ImageView::stopAnimating() { animating_ = false; }

bool ImageView::isAnimating() const {
    if (!animating_) return false;
    if (repeat_ <= 0) return true;
    // Without a duration 15 frames make a cycle of 0.5 seconds; two repeats then end after 1
    // second.
    double cycle = duration_ > 0 ? duration_ : frames_.size() / 30.0;
    return mediaTime() - animationStart_ < cycle * repeat_;
}

// Returns -1 when no frame applies, which sends currentImage() on to the still pictures.
int ImageView::currentFrameIndex() const {
    if (!animating_ || frames_.empty()) return -1;
    double cycle = duration_ > 0 ? duration_ : frames_.size() / 30.0;
    double elapsed = mediaTime() - animationStart_;
    if (repeat_ > 0 && elapsed >= cycle * repeat_) return -1;
    // Four frames over 2 seconds, 2.5 seconds in: the phase is 0.5 / 2 = 0.25, and times 4 that is
    // frame 1. The tiny addition below keeps a product just under a whole number from falling back
    // one frame.
    double phase = std::fmod(elapsed, cycle) / cycle;
    int n = static_cast<int>(frames_.size());
    return std::clamp(static_cast<int>(std::floor(phase * n + 1e-9)), 0, n - 1);
}

PicturePtr ImageView::currentImage() const {
    int i = currentFrameIndex();
    if (i >= 0) return frames_[static_cast<std::size_t>(i)];
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

Size ImageView::sizeThatFits(Size) const {
    auto img = currentImage();
    return img ? img->size() : Size{};
}

std::optional<std::uint64_t> ImageView::drawingKey() const {
    // A subclass may draw more than this key knows of: it gives its own key or none.
    if (typeid(*this) != typeid(ImageView)) return std::nullopt;
    DrawingKey k;
    // The picture counts by its address, not its pixels; as an animation moves to another picture,
    // the key changes with it.
    k.add(static_cast<const void*>(currentImage().get())).add(static_cast<int>(contentMode())).add(tintColor());
    return k.value();
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
    auto img = currentImage();
    if (!img) return;
    Color tint = tintColor();
    ctx.drawPicture(*img, contentRect(contentMode(), img->size(), bounds()), 1.0, &tint);
}

}  // namespace platform
