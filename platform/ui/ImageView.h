#pragma once
#include <vector>

#include "platform/ui/Picture.h"
#include "platform/ui/View.h"

namespace platform {

// Shows a picture by its content mode; or plays a list of pictures as an animation on the
// run loop's clock. A template picture takes the view's tint colour.
class ImageView : public View {
public:
    // Sized to the picture.
    explicit ImageView(PicturePtr image = nullptr);
    explicit ImageView(const Rect& frame);

    const PicturePtr& image() const { return image_; }
    void setImage(PicturePtr image) { image_ = std::move(image); }
    const PicturePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(PicturePtr image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }

    const std::vector<PicturePtr>& animationImages() const { return frames_; }
    void setAnimationImages(std::vector<PicturePtr> frames);
    // Seconds for one cycle; 0: one thirtieth of a second per picture.
    double animationDuration() const { return duration_; }
    void setAnimationDuration(double d) { duration_ = d; }
    int animationRepeatCount() const { return repeat_; }  // 0: without end
    void setAnimationRepeatCount(int n) { repeat_ = n; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // The picture shown now (an animation frame while animating).
    PicturePtr currentImage() const;
    int currentFrameIndex() const;

    Size sizeThatFits(Size size) const override;
    bool drawsContent() const override { return static_cast<bool>(currentImage()); }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::optional<std::uint64_t> drawingKey() const override;

private:
    PicturePtr image_, highlightedImage_;
    bool highlighted_ = false;
    std::vector<PicturePtr> frames_;
    double duration_ = 0;
    int repeat_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
};

// The rectangle a content of a size takes in bounds by a content mode.
Rect contentRect(ContentMode mode, Size content, const Rect& bounds);

}  // namespace platform
