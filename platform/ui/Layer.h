#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Transform.h"

namespace platform {

class GraphicsContext;
class View;

// How a layer's contents image fills its bounds.
enum class ContentsGravity {
    Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

// What a layer looks like at one moment: the model values with its running animations applied.
struct LayerState {
    Rect bounds;
    Point position;
    Point anchorPoint{0.5, 0.5};
    Transform3D transform;
    double opacity = 1;
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::blackColor();
    bool hidden = false;

    // The frame in the superlayer: the bounds moved to the position, through the transform.
    Rect frame() const;
    // The layer's own points to its superlayer's points (bounds origin included).
    AffineTransform toSuperlayer() const;
};

// A retained layer of the picture: geometry, look, a contents image, sublayers and running
// animations on the layers' clock. Every view has one; free layers (gradients, image layers,
// the player layer) can be added under any layer.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry (model values).
    Rect bounds() const { return model_.bounds; }
    void setBounds(const Rect& b);
    Point position() const { return model_.position; }
    void setPosition(Point p);
    Point anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(Point p);
    Rect frame() const { return model_.frame(); }
    void setFrame(const Rect& f);
    const Transform3D& transform() const { return model_.transform; }
    void setTransform(const Transform3D& t);
    AffineTransform affineTransform() const { return model_.transform.toAffine(); }
    void setAffineTransform(const AffineTransform& t) { setTransform(Transform3D::fromAffine(t)); }
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; }

    // Look.
    double opacity() const { return model_.opacity; }
    void setOpacity(double o);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool h) { model_.hidden = h; }
    const std::optional<Color>& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(std::optional<Color> c) { model_.backgroundColor = c; }
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double r) { model_.cornerRadius = r; }
    double borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(double w) { model_.borderWidth = w; }
    Color borderColor() const { return model_.borderColor; }
    void setBorderColor(Color c) { model_.borderColor = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    const PicturePtr& contents() const { return contents_; }
    void setContents(PicturePtr p) { contents_ = std::move(p); }
    ContentsGravity contentsGravity() const { return gravity_; }
    void setContentsGravity(ContentsGravity g) { gravity_ = g; }
    // A layer whose alpha shapes this one (its own geometry, in this layer's points).
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> m);
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool r) { shouldRasterize_ = r; }
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double s) { rasterizationScale_ = s; }
    std::string name;

    // Sublayers, drawn in order over this layer.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();

    // The view this layer belongs to, if any.
    View* ownerView() const { return owner_; }
    // A number no other layer of this run has (the renderer tells layers apart by it, as an
    // address can be reused).
    std::uint64_t identity() const { return identity_; }

    // Timing: this layer's time = (superlayer's time - beginTime) * speed + timeOffset.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t);
    double speed() const { return speed_; }
    void setSpeed(double s);
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t);
    // A time of the layers' clock (mediaTime()) in this layer's time space.
    double convertFromGlobal(double t) const;
    double localTime() const { return convertFromGlobal(mediaTime()); }

    // Animations. A key replaces the animation under the same key (which stops unfinished).
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key = "");
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    // Drops every running animation of every layer without calling back (main thread). The
    // orderly end calls it: callbacks that will never run no longer keep their views alive.
    static void dropAllAnimations();
    std::shared_ptr<const Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    std::size_t animationCount() const { return attached_.size(); }
    // Whether an animation of this layer is under way at a time of the layers' clock: one with
    // an end that has begun and whose end has not been reported yet (its completion still to
    // run). Not one without end (a spinner), one kept after its end, one waiting to begin, nor
    // one on a paused layer.
    bool hasAnimationUnderWay(double globalTime) const;

    // The state at a time of the layers' clock (now by default), animations applied.
    LayerState presentation(double globalTime) const;
    LayerState presentation() const { return presentation(mediaTime()); }
    const LayerState& model() const { return model_; }

    // Key-path access to the animatable values ("position", "position.x", "bounds",
    // "opacity", "transform", "transform.rotation.z", "transform.rotation.x",
    // "transform.scale", "backgroundColor", "cornerRadius").
    AnimationValue valueForKeyPath(const std::string& keyPath) const;
    void setValueForKeyPath(const std::string& keyPath, const AnimationValue& value);

    // Drawing of the layer's own content over its background (subclasses override).
    virtual void drawContent(GraphicsContext& ctx, const LayerState& state) const;

    // Running transitions at a time: the picture before and the progress 0-1 (renderer use).
    struct ActiveTransition {
        const Transition* transition;
        std::shared_ptr<const void> before;  // the renderer's snapshot
        Size beforeSize;
        double progress;
    };
    std::vector<ActiveTransition> activeTransitions(double globalTime) const;

    struct Attached;
    struct Animated;

protected:
    friend class View;
    void setOwnerView(View* v) { owner_ = v; }

private:
    void rescheduleTree();
    void schedule(Attached& a);
    void finishDue(std::uint64_t serial);
    void stopAttached(std::size_t index, bool finished);

    LayerState model_;
    double zPosition_ = 0;
    bool masksToBounds_ = false;
    PicturePtr contents_;
    ContentsGravity gravity_ = ContentsGravity::Resize;
    std::shared_ptr<Layer> mask_;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    View* owner_ = nullptr;
    double beginTime_ = 0, speed_ = 1, timeOffset_ = 0;
    std::vector<std::unique_ptr<Attached>> attached_;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t identity_;
};

// A layer filled with a linear gradient between unit points of its bounds.
class GradientLayer : public Layer {
public:
    std::vector<Color> colors;
    std::vector<double> locations;  // empty: evenly spread
    Point startPoint{0.5, 0};
    Point endPoint{0.5, 1};
    void drawContent(GraphicsContext& ctx, const LayerState& state) const override;
};

}  // namespace platform
