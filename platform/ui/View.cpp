/*
 * Carries the view tree: focus and touch forwarding, animation blocks, adding and removing
 * subviews, layout, hit testing and coordinate conversion. Geometry and colours live in each
 * view's layer; a setter notes what is on screen, writes the new model value at once and then
 * calls changeAnimatable, which adds an animation if an animate block is running. Changes of order
 * or parent go through attach, which keeps the subview list, the back pointers and the layer order
 * in step. Subviews are owned by their parent, while parents, controllers and focus are raw
 * pointers, so the code that detaches or destroys an object must clear them.
 */
#include "platform/ui/View.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TypeName.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Touches and responders

Point Touch::locationIn(const View* v) const { return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation; }

// A null view means window coordinates, in which touches are stored.
Point Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

// Derived parts are already destroyed here, so a virtual resignFirstResponder would no longer
// reach their overrides; the focus is cleared directly.
Responder::~Responder() {
    // A responder that goes away must not stay the focus of a window.
    for (auto& w : Window::allWindows())
        if (w->firstResponder() == this) w->setFirstResponder(nullptr);
}

bool Responder::isFirstResponder() const {
    Window* w = responderWindow();
    return w && w->firstResponder() == this;
}

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Window* w = responderWindow();
    if (!w) return false;
    if (w->firstResponder() == this) return true;
    // The present holder must let go first. If it refuses, it keeps the focus and this call fails.
    if (Responder* current = w->firstResponder())
        if (!current->resignFirstResponder()) return false;
    w->setFirstResponder(this);
    return true;
}

// Also succeeds when this responder did not hold the focus; false means only that it may not
// resign.
bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) return false;
    Window* w = responderWindow();
    if (w && w->firstResponder() == this) w->setFirstResponder(nullptr);
    return true;
}

// By default a touch climbs the responder chain until an override handles it or the chain ends;
// the other three phases do the same.
void Responder::touchesBegan(const Touches& t) {
    if (auto n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touches& t) {
    if (auto n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touches& t) {
    if (auto n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touches& t) {
    if (auto n = nextResponder()) n->touchesCancelled(t);
}

// ---------------------------------------------------------------------------------------
// Animation blocks

namespace {

// Shared by all the animations started in one animate block, so that their completion runs once,
// after the last of them stops.
struct Batch {
    int pending = 0;
    bool finished = true;
    bool closed = false;
    bool reported = false;
    std::function<void(bool)> completion;

    // Three conditions hold the report back: the block is still running, animations are pending,
    // or it was already made.
    void settle() {
        if (!closed || pending > 0 || reported) return;
        reported = true;
        if (completion) completion(finished);
    }
};

struct AnimationContextFrame {
    double duration;
    AnimationOptions options;
    std::shared_ptr<Batch> batch;
};

// Points at frames on the stack of running animate calls, innermost last, so a nested block's
// settings win inside it.
thread_local std::vector<AnimationContextFrame*> g_contexts;
thread_local bool g_animationsEnabled = true;
// A counter, not a flag, so that nested performWithoutAnimation calls stay in force until the
// outermost returns. It leaves g_animationsEnabled alone.
thread_local int g_suppressed = 0;

TimingFunction timingFor(AnimationCurve c) {
    switch (c) {
        case AnimationCurve::EaseIn: return TimingFunction::easeIn();
        case AnimationCurve::EaseOut: return TimingFunction::easeOut();
        case AnimationCurve::Linear: return TimingFunction::linear();
        case AnimationCurve::EaseInOut: break;
    }
    return TimingFunction::easeInEaseOut();
}

// Values next to zero print as 0 instead of something like -0 or 1e-17. %g keeps six significant
// digits.
std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::abs(v) < 1e-9 ? 0.0 : v);
    return buf;
}

}  // namespace

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion,
                   AnimationOptions options) {
    auto batch = std::make_shared<Batch>();
    batch->completion = std::move(completion);
    AnimationContextFrame frame{duration, options, batch};
    // The frame is a local variable, so it must be popped before this function returns.
    g_contexts.push_back(&frame);
    if (animations) animations();
    g_contexts.pop_back();
    // Until now settle did nothing, so an animation that stops inside the block cannot report
    // before the others are added.
    batch->closed = true;
    if (batch->pending == 0) {
        // Nothing moved: the completion still comes, from the loop, as finished.
        RunLoop::main().post([batch] { batch->settle(); });
    }
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    ++g_suppressed;
    if (changes) changes();
    --g_suppressed;
}

bool View::areAnimationsEnabled() { return g_animationsEnabled; }
void View::setAnimationsEnabled(bool e) { g_animationsEnabled = e; }

// Call this after the model value is set. It does nothing outside an animate block, while
// animations are off or suppressed, for a zero duration, or when the model value stays the same.
void View::changeAnimatable(const std::string& key, const AnimationValue& oldPresented, const AnimationValue& oldModel,
                            const AnimationValue& newModel) {
    if (g_contexts.empty() || !g_animationsEnabled || g_suppressed > 0) return;
    AnimationContextFrame& ctx = *g_contexts.back();
    if (ctx.duration <= 0 || oldModel == newModel) return;
    auto anim = BasicAnimation::make(key);
    // Starts from what is on screen, not from the old model value, so a change made in
    // mid-animation continues without a jump.
    anim->fromValue = oldPresented;
    anim->toValue = newModel;
    anim->duration = ctx.duration;
    anim->timingFunction = timingFor(ctx.options.curve);
    if (ctx.options.delay > 0) {
        anim->beginTime = layer_->localTime() + ctx.options.delay;
        // The model already holds the new value; without this fill the layer would show it during
        // the delay and then jump back.
        anim->fillMode = FillMode::Backwards;
    }
    if (ctx.options.repeat) anim->repeatCount = INFINITY;
    anim->autoreverses = ctx.options.autoreverse;
    auto batch = ctx.batch;
    // Counted before the animation is added, so that onStop cannot bring the count below zero,
    // however early it comes.
    batch->pending++;
    // The lambda owns a reference to the batch, which outlives animate this way. One interrupted
    // animation is enough to make the completion receive false.
    anim->onStop = [batch](bool finished) {
        batch->pending--;
        batch->finished = batch->finished && finished;
        batch->settle();
    };
    layer_->addAnimation(anim, key);
}

// ---------------------------------------------------------------------------------------
// View

View::View(const Rect& frame) : View(frame, nullptr) {}

// A null layer gets a plain one, so layer_ is set from here on and the methods below use it
// unchecked.
View::View(const Rect& frame, std::shared_ptr<Layer> layer) : layer_(layer ? std::move(layer) : std::make_shared<Layer>()) {
    layer_->setOwnerView(this);
    layer_->setFrame(frame);
}

// Subviews and recognizers may live on through other owners, so their pointers back to this view
// are cleared.
View::~View() {
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : recognizers_) g->attachTo(nullptr);
    layer_->setOwnerView(nullptr);
    layer_->removeFromSuperlayer();
}

Rect View::frame() const { return layer_->frame(); }

void View::setFrame(const Rect& f) {
    // Taken before any setter runs; afterwards the values on screen could no longer be told from
    // the new ones.
    LayerState before = layer_->presentation();
    Rect oldBounds = layer_->bounds();
    Point oldPos = layer_->position();
    Point anchor = layer_->anchorPoint();
    // The position is where the anchor point lies: a frame at (10, 20) sized 100 by 50 with anchor
    // (0.5, 0.5) gives (60, 45).
    Point newPos{f.x() + anchor.x * f.width(), f.y() + anchor.y * f.height()};
    // The bounds origin is kept, so setting a frame does not shift the view's content.
    Rect newBounds(oldBounds.origin, boundsSizeForFrame(f.size));
    layer_->setPosition(newPos);
    layer_->setBounds(newBounds);
    changeAnimatable("position", before.position, oldPos, newPos);
    changeAnimatable("bounds", before.bounds, oldBounds, newBounds);
    if (oldBounds.size != f.size) resizeSubviews(oldBounds.size);
}

// Under a scale of 2, a 100 by 50 frame gives bounds of 50 by 25. The translation is left out
// since it does not affect size.
Size View::boundsSizeForFrame(Size frameSize) const {
    AffineTransform t = layer_->affineTransform();
    if (t.isIdentity()) return frameSize;
    // As on the phone, a turned or scaled view takes the bounds whose transformed box is the
    // frame: a quarter turn swaps width and height. Rounding keeps cos(pi/2) from leaking in.
    t.tx = t.ty = 0;
    Rect box = t.inverted().apply(Rect(Point{}, frameSize));
    auto clean = [](double v) { return std::round(v * 1e6) / 1e6; };
    return Size{clean(box.width()), clean(box.height())};
}

Rect View::bounds() const { return layer_->bounds(); }

void View::setBounds(const Rect& b) {
    LayerState before = layer_->presentation();
    Rect old = layer_->bounds();
    layer_->setBounds(b);
    changeAnimatable("bounds", before.bounds, old, b);
    // Moving only the bounds origin leaves the subviews' frames alone; a new size passes the old
    // one on for autoresizing.
    if (old.size != b.size) resizeSubviews(old.size);
}

Point View::center() const { return layer_->position(); }

void View::setCenter(Point c) {
    LayerState before = layer_->presentation();
    Point old = layer_->position();
    layer_->setPosition(c);
    changeAnimatable("position", before.position, old, c);
}

AffineTransform View::transform() const { return layer_->affineTransform(); }

void View::setTransform(const AffineTransform& t) {
    LayerState before = layer_->presentation();
    Transform3D old = layer_->transform();
    Transform3D next = Transform3D::fromAffine(t);
    layer_->setTransform(next);
    changeAnimatable("transform", before.transform, old, next);
}

LayerState View::presentation() const { return layer_->presentation(); }
Rect View::presentationFrame() const { return layer_->presentation().frame(); }

const std::optional<Color>& View::backgroundColor() const { return layer_->backgroundColor(); }

void View::setBackgroundColor(std::optional<Color> c) {
    LayerState before = layer_->presentation();
    std::optional<Color> old = layer_->backgroundColor();
    layer_->setBackgroundColor(c);
    // Having no colour is animated as the clear colour, so fading to or from none works.
    changeAnimatable("backgroundColor", before.backgroundColor.value_or(Color::clearColor()),
                     old.value_or(Color::clearColor()), c.value_or(Color::clearColor()));
}

double View::alpha() const { return layer_->opacity(); }

void View::setAlpha(double a) {
    LayerState before = layer_->presentation();
    double old = layer_->opacity();
    layer_->setOpacity(a);
    // The opacity is read back so that the animation ends at the value the layer really holds.
    changeAnimatable("opacity", before.opacity, old, layer_->opacity());
}

bool View::isHidden() const { return layer_->isHidden(); }
// Does not go through changeAnimatable, so hiding takes effect at once even inside an animate
// block.
void View::setHidden(bool h) { layer_->setHidden(h); }
bool View::clipsToBounds() const { return layer_->masksToBounds(); }
void View::setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
void View::setContentMode(ContentMode m) { contentMode_ = m; }

// The nearest view with its own tint decides, starting with this one; the fixed blue applies when
// none has any.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->tint_) return *v->tint_;
    return Color::rgb(0, 122 / 255.0, 1.0);
}

void View::setTintColor(std::optional<Color> c) {
    tint_ = c;
    std::function<void(View&)> notify = [&](View& v) {
        v.tintColorDidChange();
        // A subview with its own tint is skipped with everything below it, as its colour does not
        // depend on this view.
        for (auto& s : v.subviews_)
            if (!s->tint_) notify(*s);
    };
    notify(*this);
}

void View::attach(const std::shared_ptr<View>& given, std::size_t index) {
    // A copy: `given` may be an element of subviews_, which the reordering below moves.
    const std::shared_ptr<View> view = given;
    // Ignores null, the view itself and its own ancestors; adding an ancestor would close a loop,
    // and walks up superview_ would never end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // Both windows are read now, because window() follows superview_, which changes below.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (view->superview_ == this) {
        // Moving within this view: only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later elements down by one. In A, B, C, moving A to index 2 becomes index
        // 1 after the erase and gives B, A, C, with A still just before C.
        if (old < index && index > 0) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    } else {
        // The will-calls come while the view is still in its old place, so overrides can look at
        // the old hierarchy.
        if (oldWindow != newWindow) view->notifyWindowChange(oldWindow, newWindow);
        view->willMoveToSuperview(this);
        if (view->superview_) {
            View* old = view->superview_;
            old->willRemoveSubview(view.get());
            auto& subs = old->subviews_;
            subs.erase(std::remove(subs.begin(), subs.end(), view), subs.end());
            view->layer_->removeFromSuperlayer();
        }
        // An index past the end means in front of all siblings.
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        view->superview_ = this;
    }
    // The layer goes where the view now stands among its siblings' layers.
    const Layer* above = index + 1 < subviews_.size() ? subviews_[index + 1]->layer_.get() : nullptr;
    if (above)
        layer_->insertSublayerBelow(view->layer_, above);
    else
        layer_->addSublayer(view->layer_);
    view->setNeedsLayout();
    if (oldWindow != newWindow) {
        std::function<void(View&)> moved = [&](View& v) {
            v.didMoveToWindow();
            // Iterates over a copy, since an override may add or remove subviews during the call.
            for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews_)) moved(*s);
        };
        moved(*view);
    }
    // These two calls also follow a mere change of order within the same parent.
    view->didMoveToSuperview();
    didAddSubview(view.get());
}

// Tells the whole subtree, parents first, before the hierarchy changes. Moving straight to another
// window leaves the old window's focus alone here.
void View::notifyWindowChange(Window* from, Window* to) {
    (void)from;
    std::function<void(View&)> will = [&](View& v) {
        v.willMoveToWindow(to);
        for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews_)) will(*s);
    };
    will(*this);
    if (from && !to) {
        // Leaving a window gives up its focus.
        if (Responder* r = from->firstResponder()) {
            // The focus may belong to a responder that is not a view; the cast then gives null and
            // that focus stays.
            auto* rv = dynamic_cast<View*>(r);
            if (rv && (rv == this || rv->isDescendantOf(this))) from->setFirstResponder(nullptr);
        }
    }
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) { attach(view, index); }

namespace {
// Returns the list's size when the view is not in it; callers test for that.
std::size_t indexOfView(const std::vector<std::shared_ptr<View>>& subs, const View* v) {
    auto it = std::find_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; });
    return static_cast<std::size_t>(it - subs.begin());
}
}  // namespace

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    std::size_t index = indexOfView(subviews_, sibling);
    // With an unknown sibling the view goes behind all others.
    attach(view, index == subviews_.size() ? 0 : index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    std::size_t index = indexOfView(subviews_, sibling);
    // With an unknown sibling the view goes in front of all others.
    attach(view, index == subviews_.size() ? subviews_.size() : index + 1);
}

void View::bringSubviewToFront(const View* view) {
    std::size_t index = indexOfView(subviews_, view);
    // Passing the size, one past the last place, works because attach lowers the index after
    // taking the view out.
    if (index < subviews_.size()) attach(subviews_[index], subviews_.size());
}

void View::sendSubviewToBack(const View* view) {
    std::size_t index = indexOfView(subviews_, view);
    if (index < subviews_.size()) attach(subviews_[index], 0);
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // The parent's list may hold the last reference; without this one, the erase below would
    // destroy the view in the middle of the method.
    auto keep = weak_from_this().lock();
    // Must be read before superview_ is cleared, as the window is found by walking up from here.
    Window* oldWindow = window();
    if (oldWindow) notifyWindowChange(oldWindow, nullptr);
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    auto& subs = parent->subviews_;
    subs.erase(std::remove_if(subs.begin(), subs.end(), [&](auto& v) { return v.get() == this; }), subs.end());
    superview_ = nullptr;
    layer_->removeFromSuperlayer();
    if (oldWindow) {
        std::function<void(View&)> moved = [&](View& v) {
            v.didMoveToWindow();
            for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews_)) moved(*s);
        };
        moved(*this);
    }
    didMoveToSuperview();
}

// A view counts as its own descendant, which attach and the focus checks depend on.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Searches depth first, this view before its subviews, so with duplicate tags the first in that
// order wins.
View* View::viewWithTag(int t) {
    if (tag_ == t) return this;
    for (auto& s : subviews_)
        if (View* found = s->viewWithTag(t)) return found;
    return nullptr;
}

// Walks to the root on each call and gives null when the root is not a window. A window returns
// itself.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    // Without a window only the flag is set; attach calls this again when the view is added, and
    // that schedules the pass.
    if (window()) Window::scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the layout, so a setNeedsLayout made during it is kept for the next pass.
        needsLayout_ = false;
        if (controller_) controller_->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller_) controller_->viewDidLayoutSubviews();
    }
    // Runs even when this view needed no layout, because a subview may need one. The copy allows
    // overrides to change the list.
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->layoutIfNeeded();
}

void View::layoutSubviews() {}

// By default the present size, so sizeToFit changes nothing unless a subclass overrides this.
Size View::sizeThatFits(Size) const { return bounds().size; }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds().size);
    Rect f = frame();
    setFrame(Rect(f.origin, s));
}

void View::draw(GraphicsContext&, const Rect&) {}

// Call after the new bounds are set: the old size comes as an argument and the new one is read
// from the bounds.
void View::resizeSubviews(Size oldSize) {
    setNeedsLayout();
    if (!autoresizesSubviews_) return;
    Size now = bounds().size;
    for (auto& s : subviews_) s->applyAutoresizing(oldSize, now);
}

void View::applyAutoresizing(Size oldSuper, Size newSuper) {
    unsigned m = autoresizingMask_;
    if (m == FlexibleNone) return;
    Rect f = frame();
    // Share a change of the superview's size among the flexible parts, in proportion to
    // their current lengths (evenly when they are all zero).
    auto distribute = [](double delta, bool flexA, double a, bool flexB, double b, bool flexC, double c, double& outA,
                         double& outB, double& outC) {
        outA = a;
        outB = b;
        outC = c;
        int n = flexA + flexB + flexC;
        if (n == 0 || delta == 0) return;
        // Negative lengths, such as the right margin of a view that sticks out, count as zero here
        // and get no share.
        double total = (flexA ? std::max(0.0, a) : 0) + (flexB ? std::max(0.0, b) : 0) + (flexC ? std::max(0.0, c) : 0);
        auto share = [&](bool flex, double v) {
            if (!flex) return 0.0;
            // Example: margins 20 and 20 around a width of 60, with width and right margin
            // flexible, and a superview growing from 100 to 180. The width gets 80 * 60 / 80 = 60
            // and the margin 20.
            return total > 0 ? delta * std::max(0.0, v) / total : delta / n;
        };
        outA = a + share(flexA, a);
        outB = b + share(flexB, b);
        outC = c + share(flexC, c);
    };
    double l, w, r;
    distribute(newSuper.width - oldSuper.width, m & FlexibleLeftMargin, f.x(), m & FlexibleWidth, f.width(),
               m & FlexibleRightMargin, oldSuper.width - f.maxX(), l, w, r);
    double t, h, b;
    distribute(newSuper.height - oldSuper.height, m & FlexibleTopMargin, f.y(), m & FlexibleHeight, f.height(),
               m & FlexibleBottomMargin, oldSuper.height - f.maxY(), t, h, b);
    (void)r;
    (void)b;
    // A superview that shrinks a lot could push a length below zero, so both are cut off there.
    setFrame(Rect(l, t, std::max(0.0, w), std::max(0.0, h)));
}

// Takes p in this view's own coordinates. Hidden, disabled or nearly transparent views are skipped
// together with their subviews.
View* View::hitTest(Point p) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    // Subviews that reach outside these bounds are not hit there, even if they are drawn.
    if (!pointInside(p)) return nullptr;
    // Goes backwards because later subviews stand in front and should get the touch first.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* sub = it->get();
        // Uses the model geometry, so during an animation a view is hit where it will end up, not
        // where it appears.
        Point q = sub->layer_->model().toSuperlayer().inverted().apply(p);
        if (View* hit = sub->hitTest(q)) return hit;
    }
    return this;
}

bool View::pointInside(Point p) const { return bounds().contains(p); }

AffineTransform View::transformToWindow() const {
    AffineTransform t;
    // Stops below the root, whose own coordinates are the window's. The nearest step comes first,
    // as concat applies its argument last.
    for (const View* v = this; v && v->superview_; v = v->superview_) t = t.concat(v->layer_->model().toSuperlayer());
    return t;
}

// Goes through window coordinates; a null target means those. The result has meaning only if both
// views share a root.
Point View::convertPointTo(Point p, const View* to) const {
    Point w = transformToWindow().apply(p);
    return to ? to->transformToWindow().inverted().apply(w) : w;
}

Point View::convertPointFrom(Point p, const View* from) const {
    Point w = from ? from->transformToWindow().apply(p) : p;
    return transformToWindow().inverted().apply(w);
}

Rect View::convertRectTo(const Rect& r, const View* to) const {
    AffineTransform t = transformToWindow();
    // The steps are merged before the box is taken. Boxing the rectangle once per step would make
    // it grow with each rotation.
    if (to) t = t.concat(to->transformToWindow().inverted());
    return t.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    AffineTransform t = from ? from->transformToWindow() : AffineTransform{};
    t = t.concat(transformToWindow().inverted());
    return t.apply(r);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    // A recognizer belongs to one view at a time, so adding it here takes it from its former view.
    if (g->view() && g->view() != this) g->view()->removeGestureRecognizer(g.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), g) != recognizers_.end()) return;
    recognizers_.push_back(g);
    g->attachTo(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == g; });
    if (it == recognizers_.end()) return;
    // The list may hold the last reference, and the recognizer is still needed after the erase.
    auto keep = *it;
    recognizers_.erase(it);
    keep->attachTo(nullptr);
}

// A view with a controller passes events to it before they can reach the superview.
Responder* View::nextResponder() const {
    if (controller_) return controller_;
    return superview_;
}

bool View::endEditing(bool force) {
    Window* w = window();
    if (!w) return false;
    Responder* r = w->firstResponder();
    auto* rv = dynamic_cast<View*>(r);
    // Nothing to end: the focus is elsewhere, absent or not on a view. That counts as success.
    if (!rv || !(rv == this || rv->isDescendantOf(this))) return true;
    if (force) {
        bool ok = r->resignFirstResponder();
        // Force takes the focus away even when the responder refuses.
        if (!ok) w->setFirstResponder(nullptr);
        return true;
    }
    return r->resignFirstResponder();
}

std::string typeName(const std::type_info& type) {
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : type.name();
    // The demangled name is allocated with malloc and belongs to the caller. Freeing null, after a
    // failure, is harmless.
    std::free(d);
    auto colon = out.rfind("::");
    // Cuts after the last "::", so "platform::Label" becomes "Label". If demangling fails, the raw
    // name is used.
    return colon == std::string::npos ? out : out.substr(colon + 2);
}

// typeid on *this gives the dynamic type, so a subclass reports its own name without overriding
// anything.
std::string View::className() const { return typeName(typeid(*this)); }

// Builds a line such as <Label: 0x10; frame = (0 0; 100 20); text = 'Hi'>. Tag, hidden state and
// text appear only when they are set.
std::string View::debugDescription() const {
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    Rect f = frame();
    std::string s;
    s.append("<").append(className()).append(": ").append(addr).append("; frame = (");
    s.append(fmt(f.x())).append(" ").append(fmt(f.y())).append("; ").append(fmt(f.width())).append(" ");
    s.append(fmt(f.height())).append(")");
    if (tag_ != 0) s.append("; tag = ").append(std::to_string(tag_));
    if (isHidden()) s.append("; hidden = YES");
    std::string text = displayedText();
    if (!text.empty()) s.append("; text = '").append(text).append("'");
    return s.append(">");
}

}  // namespace platform
