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
#include "platform/ui/Responder.h"
#include "platform/ui/Transform.h"

namespace platform {

class GestureRecognizer;
class GraphicsContext;
class Layer;
struct LayerState;
class ViewController;
class Window;

enum class ContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

enum AutoresizingMask : unsigned {
    FlexibleNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double delay = 0;
    bool repeat = false;
    bool autoreverse = false;
    bool allowUserInteraction = false;
    bool beginFromCurrentState = false;
};

// A rectangle of the screen in a tree of views: geometry in points (origin top left), a
// look, sub-views drawn over it in order, touch handling, gesture recognisers and animated
// changes. Views are held by shared pointers; a view holds its sub-views, not its superview.
// Main thread only.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    // For views with a layer of their own kind (a player layer, a gradient).
    View(const Rect& frame, std::shared_ptr<Layer> layer);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry (model values; presentation() gives what an animation shows now).
    Rect frame() const;
    // With a transform set, the bounds take the size whose transformed box fills the frame
    // (a view turned a quarter swaps the frame's width and height), as the phone does.
    virtual void setFrame(const Rect& frame);
    Rect bounds() const;
    virtual void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(Point center);
    AffineTransform transform() const;
    void setTransform(const AffineTransform& t);
    LayerState presentation() const;
    Rect presentationFrame() const;

    // Look.
    const std::optional<Color>& backgroundColor() const;
    virtual void setBackgroundColor(std::optional<Color> color);
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m);
    // The tint of the view: its own, else its superview's, else the system blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color> c);
    virtual void tintColorDidChange() {}
    Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& layerPtr() const { return layer_; }

    // Identity for look-ups and tests.
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string l) { accessibilityLabel_ = std::move(l); }
    // The text the view shows, for tests and accessibility ("" for views without text).
    virtual std::string displayedText() const { return accessibilityLabel_; }

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The view itself or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    Window* window() const;
    std::shared_ptr<View> sharedView() { return shared_from_this(); }

    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window*) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}

    // Layout.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    // Marks the view for layout; a layout pass runs on the main loop (and before drawing).
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view and its sub-views now when marked.
    void layoutIfNeeded();
    virtual void layoutSubviews();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Drawing: views that draw themselves answer true and draw in their bounds' points.
    virtual bool drawsContent() const { return false; }
    virtual void draw(GraphicsContext& ctx, const Rect& rect);
    // Drawing is cut to the bounds, as a view's own picture is; a view may draw beyond them.
    virtual bool clipsDrawingToBounds() const { return true; }
    // Where a view that is not cut to its bounds may draw, in its bounds' points (nothing:
    // anywhere on the screen). The screen is drawn again there when the view changes.
    virtual std::optional<Rect> drawingExtent() const { return std::nullopt; }
    // Drawing goes first into a picture of its own, so blend modes such as clear act on this
    // view's drawing only, not on what lies beneath it.
    virtual bool drawsOffscreen() const { return false; }
    // Asks for the view's drawing to be made again (hosts that cache drawings watch the count).
    void setNeedsDisplay() { ++displayGeneration_; }
    std::uint64_t displayGeneration() const { return displayGeneration_; }
    // Whether the screen may keep this view's drawing from one frame to the next. Nothing (the
    // default) draws the view again every frame, which is always right. A view may instead
    // return a digest (DrawingKey) of every value its draw() reads besides its bounds: the
    // drawing is then kept while the digest and displayGeneration() stay the same. A view that
    // calls setNeedsDisplay() on every change of what it draws may return a constant.
    virtual std::optional<std::uint64_t> drawingKey() const { return std::nullopt; }

    // Touches.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    // The deepest visible, interactive view under a point in this view's points.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Conversions through the model geometry; a null view means the window.
    Point convertPointTo(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRectTo(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;
    // This view's points to its window's points.
    AffineTransform transformToWindow() const;

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Responders.
    Responder* nextResponder() const override;
    // The controller whose root view this is.
    ViewController* viewController() const { return controller_; }
    // Makes the first responder among this view and its descendants resign.
    bool endEditing(bool force);

    // Animated changes: frame, bounds, centre, alpha, transform and background colour set in
    // `animations` move from what is shown now to the new values over the duration, on the
    // run loop's clock. The completion runs on the main loop when they are done (finished
    // false when one was removed or replaced before its end).
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = {}, AnimationOptions options = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // "<Label: 0x...; frame = (x y; w h); text = ...>"
    virtual std::string debugDescription() const;
    std::string className() const;

    // Controllers mark their root views.
    void setViewController(ViewController* vc) { controller_ = vc; }

protected:
    Window* responderWindow() const override { return window(); }
    Size boundsSizeForFrame(Size frameSize) const;
    // A change of an animatable layer value; animated inside an animation block.
    void changeAnimatable(const std::string& key, const AnimationValue& oldPresented, const AnimationValue& oldModel,
                          const AnimationValue& newModel);
    // Subclasses with their own subview order (a scroll view's indicators) may hook this.
    void notifyWindowChange(Window* from, Window* to);

private:
    void attach(const std::shared_ptr<View>& view, std::size_t index);
    void resizeSubviews(Size oldSize);
    void applyAutoresizing(Size oldSuperSize, Size newSuperSize);

    std::shared_ptr<Layer> layer_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    ViewController* controller_ = nullptr;
    int tag_ = 0;
    std::string accessibilityIdentifier_, accessibilityLabel_;
    unsigned autoresizingMask_ = FlexibleNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool opaque_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tint_;
    std::uint64_t displayGeneration_ = 0;
};

// Shorthand: a view of a type, made and held by a shared pointer.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace platform
