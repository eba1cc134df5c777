/*
 * Keeps a tree of layers whose animations change what is presented while the model values stay as
 * set. Adding an animation attaches a private copy and schedules its end on the main run loop;
 * presentation() samples the attached animations at the layer's own time and writes them over a
 * copy of the model, in the order they were added. A layer's time derives from its superlayer's,
 * so inserting a layer or changing its timing reschedules everything below it. A shared, locked
 * registry of layers with animations lets shutdown drop them all.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RenderInternal.h"

namespace platform {

namespace {

constexpr double kEpsilon = 1e-9;

// A moment already past becomes a delay of zero, so an overdue end is still delivered.
RunLoop::Duration toDuration(double seconds) {
    return std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

struct Sample {
    double fraction;   // after the timing function
    double iteration;  // whole repeats done
};

bool fillsBackwards(FillMode m) { return m == FillMode::Backwards || m == FillMode::Both; }
bool fillsForwards(FillMode m) { return m == FillMode::Forwards || m == FillMode::Both; }

// The animation's own active time at the layer's time T.
double activeTime(const Animation& a, double T) { return (T - a.beginTime) * a.speed + a.timeOffset; }

// Splits active time into whole repeats and a place within the current one. With a duration of 2
// and autoreverse the period is 4: at 7 one repeat is done and 3 remain, which folds back to 4 - 3
// = 1, a fraction of 0.5 on the way back. The duration divides here, so it must be above zero.
Sample sampleAt(const Animation& a, double at) {
    double d = a.effectiveDuration();
    double period = d * (a.autoreverses ? 2 : 1);
    double iteration = std::floor(at / period);
    double local = at - iteration * period;
    if (local <= kEpsilon && iteration > 0 && at >= a.activeLength() - kEpsilon) {
        // Exactly at the end of a repeat: show that repeat's end.
        iteration -= 1;
        // Three repeats of 2 seconds end at 6, where the division gives iteration 3 and a local
        // time of 0, the start value. Stepping back gives iteration 2 at local time 2, the end
        // value; with autoreverse the folding above the clamp turns the full period into 0, back
        // at the start.
        local = period;
    }
    if (a.autoreverses && local > d) local = period - local;
    double f = std::clamp(local / d, 0.0, 1.0);
    return {a.timingFunction.evaluate(f), iteration};
}

// Where the animation stands at layer time T; nothing when it contributes no value.
std::optional<Sample> sample(const Animation& a, double T) {
    double at = activeTime(a, T);
    double total = a.activeLength();
    // Before its begin an animation counts only if it fills backwards, and then shows its first
    // moment.
    if (at < 0) {
        if (!fillsBackwards(a.fillMode)) return std::nullopt;
        return sampleAt(a, 0);
    }
    // The end itself is outside the active span: from there on only a forward fill keeps the last
    // value. An endless animation does not get here.
    if (at >= total - kEpsilon) {
        if (!fillsForwards(a.fillMode)) return std::nullopt;
        return sampleAt(a, total);
    }
    return sampleAt(a, at);
}

// Transform parts that key paths such as "transform.rotation.z" animate.
struct TransformParts {
    // Unset means not animated, which differs from an animated value of 0.
    std::optional<double> rotX, rotY, rotZ, scaleX, scaleY, tx, ty;
    bool any() const { return rotX || rotY || rotZ || scaleX || scaleY || tx || ty; }
};

bool isTransformPart(const std::string& k) { return k.rfind("transform.", 0) == 0; }

// A part that an earlier animation has set wins over the base, so later animations of the same
// part build on it. The base yields only its z rotation, one common scale and its translation;
// rotations about x and y start from 0.
double partValue(const std::string& k, const Transform3D& base, const TransformParts& p) {
    if (k == "transform.rotation.z" || k == "transform.rotation") return p.rotZ.value_or(base.rotationZ());
    if (k == "transform.rotation.x") return p.rotX.value_or(0);
    if (k == "transform.rotation.y") return p.rotY.value_or(0);
    if (k == "transform.scale") return p.scaleX.value_or(base.scaleFactor());
    if (k == "transform.scale.x") return p.scaleX.value_or(base.scaleFactor());
    if (k == "transform.scale.y") return p.scaleY.value_or(base.scaleFactor());
    if (k == "transform.translation.x") return p.tx.value_or(base.m[3][0]);
    if (k == "transform.translation.y") return p.ty.value_or(base.m[3][1]);
    return 0;
}

// An unknown name sets nothing, so animating it leaves the transform as it was.
void setPart(const std::string& k, double v, TransformParts& p) {
    if (k == "transform.rotation.z" || k == "transform.rotation") p.rotZ = v;
    else if (k == "transform.rotation.x") p.rotX = v;
    else if (k == "transform.rotation.y") p.rotY = v;
    else if (k == "transform.scale") p.scaleX = p.scaleY = v;
    else if (k == "transform.scale.x") p.scaleX = v;
    else if (k == "transform.scale.y") p.scaleY = v;
    else if (k == "transform.translation.x") p.tx = v;
    else if (k == "transform.translation.y") p.ty = v;
}

// Builds the matrix anew in a fixed order: scale, rotation about x, y and z, then translation.
// Scaling first and moving last keeps the translation from being scaled or turned. With a base
// scale of 2 and only the z rotation animated to 1, the result keeps scale 2 and the base's
// translation and takes rotation 1.
Transform3D composeParts(const Transform3D& base, const TransformParts& p) {
    if (!p.any()) return base;
    // The animated parts replace the base's own: only the base's other content is kept
    // when the parts do not name it (rotation and scale of a plain transform).
    bool replacesRotation = p.rotZ.has_value();
    bool replacesScale = p.scaleX || p.scaleY;
    double baseScale = base.scaleFactor();
    double baseRot = base.rotationZ();
    double sx = p.scaleX.value_or(replacesScale ? 1 : baseScale);
    double sy = p.scaleY.value_or(replacesScale ? sx : baseScale);
    double rz = p.rotZ.value_or(replacesRotation ? 0 : baseRot);
    Transform3D t = Transform3D::scale(sx, sy, 1);
    if (p.rotX) t = t.concat(Transform3D::rotation(*p.rotX, 1, 0, 0));
    if (p.rotY) t = t.concat(Transform3D::rotation(*p.rotY, 0, 1, 0));
    t = t.concat(Transform3D::rotation(rz, 0, 0, 1));
    t = t.concat(Transform3D::translation(p.tx.value_or(base.m[3][0]), p.ty.value_or(base.m[3][1]), 0));
    return t;
}

// The kind of value returned also tells which kind the key accepts; an empty value marks an
// unknown key, and applyBasic() gives up on it.
AnimationValue readKey(const std::string& k, const LayerState& s, const TransformParts& parts) {
    if (k == "position") return s.position;
    if (k == "position.x") return s.position.x;
    if (k == "position.y") return s.position.y;
    if (k == "bounds") return s.bounds;
    if (k == "bounds.size") return s.bounds.size;
    if (k == "bounds.origin") return s.bounds.origin;
    if (k == "opacity") return s.opacity;
    if (k == "transform") return s.transform;
    if (isTransformPart(k)) return partValue(k, s.transform, parts);
    if (k == "backgroundColor") return s.backgroundColor.value_or(Color::clearColor());
    if (k == "cornerRadius") return s.cornerRadius;
    if (k == "borderWidth") return s.borderWidth;
    if (k == "borderColor") return s.borderColor;
    return std::monostate{};
}

// A value of the wrong kind is ignored and the state stays unchanged. Transform parts land in the
// separate parts and reach the state only when the caller runs composeParts() afterwards.
void writeKey(const std::string& k, const AnimationValue& v, LayerState& s, TransformParts& parts) {
    if (k == "position") {
        if (auto p = std::get_if<Point>(&v)) s.position = *p;
    } else if (k == "position.x") {
        if (auto d = std::get_if<double>(&v)) s.position.x = *d;
    } else if (k == "position.y") {
        if (auto d = std::get_if<double>(&v)) s.position.y = *d;
    } else if (k == "bounds") {
        if (auto r = std::get_if<Rect>(&v)) s.bounds = *r;
    } else if (k == "bounds.size") {
        if (auto z = std::get_if<Size>(&v)) s.bounds.size = *z;
    } else if (k == "bounds.origin") {
        if (auto p = std::get_if<Point>(&v)) s.bounds.origin = *p;
    } else if (k == "opacity") {
        if (auto d = std::get_if<double>(&v)) s.opacity = *d;
    } else if (k == "transform") {
        if (auto t = std::get_if<Transform3D>(&v)) s.transform = *t;
    } else if (isTransformPart(k)) {
        if (auto d = std::get_if<double>(&v)) setPart(k, *d, parts);
    } else if (k == "backgroundColor") {
        if (auto c = std::get_if<Color>(&v)) s.backgroundColor = *c;
    } else if (k == "cornerRadius") {
        if (auto d = std::get_if<double>(&v)) s.cornerRadius = *d;
    } else if (k == "borderWidth") {
        if (auto d = std::get_if<double>(&v)) s.borderWidth = *d;
    } else if (k == "borderColor") {
        if (auto c = std::get_if<Color>(&v)) s.borderColor = *c;
    }
}

// Both values must hold the same kind, since std::get throws on another.
AnimationValue subtract(const AnimationValue& a, const AnimationValue& b) {
    if (auto x = std::get_if<double>(&a)) return *x - std::get<double>(b);
    if (auto x = std::get_if<Point>(&a)) {
        auto y = std::get<Point>(b);
        return Point{x->x - y.x, x->y - y.y};
    }
    if (auto x = std::get_if<Size>(&a)) {
        auto y = std::get<Size>(b);
        return Size{x->width - y.width, x->height - y.height};
    }
    if (auto x = std::get_if<Rect>(&a)) {
        auto y = std::get<Rect>(b);
        return Rect(x->x() - y.x(), x->y() - y.y(), x->width() - y.width(), x->height() - y.height());
    }
    // For transforms the difference is the step that, applied after the second, gives the first.
    if (auto x = std::get_if<Transform3D>(&a)) return std::get<Transform3D>(b).inverted().concat(*x);
    return a;
}

// The change from one value to another applied n times (cumulative repeats).
AnimationValue scaleDelta(const AnimationValue& d, double n) {
    // Transforms add up by being applied again, not by scaling their numbers: a quarter turn
    // applied twice is a half turn.
    if (auto t = std::get_if<Transform3D>(&d)) {
        Transform3D r;
        for (int i = 0; i < static_cast<int>(n); ++i) r = r.concat(*t);
        return r;
    }
    return interpolate(subtract(d, d), d, n);  // zero of the kind, extrapolated n times
}

// Fills in whichever ends were not given. From and to together take precedence, and by is then
// ignored; a missing end comes from the current value, which already includes the animations
// applied before this one. An opacity of 1 with only a by value of -0.5 runs from 1 to 0.5.
void applyBasic(const BasicAnimation& a, const Sample& smp, LayerState& state, TransformParts& parts) {
    if (a.keyPath.empty()) return;
    AnimationValue current = readKey(a.keyPath, state, parts);
    if (std::holds_alternative<std::monostate>(current)) return;
    auto given = [](const AnimationValue& v) { return !std::holds_alternative<std::monostate>(v); };
    AnimationValue from, to;
    if (given(a.fromValue) && given(a.toValue)) {
        from = a.fromValue;
        to = a.toValue;
    } else if (given(a.fromValue) && given(a.byValue)) {
        from = a.fromValue;
        to = addValues(a.fromValue, a.byValue);
    } else if (given(a.byValue) && given(a.toValue)) {
        to = a.toValue;
        from = subtract(a.toValue, a.byValue);
    } else if (given(a.fromValue)) {
        from = a.fromValue;
        to = current;
    } else if (given(a.toValue)) {
        from = current;
        to = a.toValue;
    } else if (given(a.byValue)) {
        from = current;
        to = addValues(current, a.byValue);
    } else {
        return;
    }
    // Ends of another kind than the property drop the animation here, before values are blended
    // and subtracted as one kind.
    if (from.index() != current.index() || to.index() != current.index()) return;
    AnimationValue v = interpolate(from, to, smp.fraction);
    // From 0 to 10, halfway through the third repeat: 5 plus 2 finished repeats of 10 gives 25. If
    // additive as well, over a current value of 100, the result is 125.
    if (a.cumulative && smp.iteration > 0) v = addValues(v, scaleDelta(subtract(to, from), smp.iteration));
    if (a.additive) v = addValues(v, current);
    writeKey(a.keyPath, v, state, parts);
}

void applySample(const Animation& a, const Sample& smp, LayerState& state, TransformParts& parts) {
    if (auto basic = dynamic_cast<const BasicAnimation*>(&a)) {
        applyBasic(*basic, smp, state, parts);
    } else if (auto group = dynamic_cast<const AnimationGroup*>(&a)) {
        // Children run in the group's own time (its repeats and reversal included), each
        // held within its active span.
        double groupLocal = smp.fraction * a.effectiveDuration();
        for (const auto& child : group->animations) {
            // Transitions have no property to write; activeTransitions() reports those attached to
            // the layer itself.
            if (!child || dynamic_cast<const Transition*>(child.get())) continue;
            // A group of 2 seconds at fraction 0.5 stands at 1. A child that begins at 1.5 with
            // speed 1 would be at -0.5 and is held at 0, so it shows its start value; the child's
            // own fill mode is not asked.
            double at = std::clamp(activeTime(*child, groupLocal), 0.0, child->activeLength());
            applySample(*child, sampleAt(*child, at), state, parts);
        }
    }
}

void applyAnimation(const Animation& a, double T, LayerState& state, TransformParts& parts) {
    if (auto smp = sample(a, T)) applySample(a, *smp, state, parts);
}

}  // namespace

// The box around the transformed bounds, in the superlayer's coordinates. Bounds of 100 x 50 with
// the anchor at 0.5, 0.5 and the position at 200, 100 give, without a transform, a frame at 150,
// 75 of the same size.
Rect LayerState::frame() const {
    Rect local(-anchorPoint.x * bounds.width(), -anchorPoint.y * bounds.height(), bounds.width(), bounds.height());
    AffineTransform t = transform.toAffine();
    Rect r = t.isIdentity() ? local : t.apply(local);
    return r.offsetBy(position.x, position.y);
}

AffineTransform LayerState::toSuperlayer() const {
    // Bounds origin to the anchor, the transform about the anchor, then to the position.
    AffineTransform t = AffineTransform::translation(-bounds.x() - anchorPoint.x * bounds.width(),
                                                     -bounds.y() - anchorPoint.y * bounds.height());
    // The order matters: the transform has to act while the anchor is at the origin, or it would
    // also swing the layer about another point.
    t = t.concat(transform.toAffine());
    return t.concat(AffineTransform::translation(position.x, position.y));
}

// One animation on a layer with its bookkeeping. The serial names its run loop task and finds it
// again later, since its place in the list shifts and its key can be taken by a successor. The
// snapshot is filled only for transitions.
struct Layer::Attached {
    std::string key;
    std::shared_ptr<Animation> anim;
    std::uint64_t serial = 0;
    bool stopped = false;  // its natural end was reported (kept by removedOnCompletion false)
    std::shared_ptr<const void> snapshot;
    Size snapshotSize;
};

Layer::Layer() {
    static std::atomic<std::uint64_t> next{1};
    // Counting from 1 leaves 0 as a number no layer gets soon; only uniqueness is needed, so
    // relaxed ordering is enough.
    identity_ = next.fetch_add(1, std::memory_order_relaxed);
}

// The layers that hold animations. A running animation's callbacks often hold the view that owns
// the layer (a toast fading out, a screen sliding away); once the main loop has closed at the
// orderly end they never run, and that loop would keep the whole view tree alive. The orderly
// end drops every animation, without calling back, after the main loop's last turn.
struct Layer::Animated {
    std::mutex mutex;
    // Plain pointers that own nothing, so each layer has to take itself out in its destructor.
    std::set<Layer*> layers;

    static Animated& shared() {
        // Made on first use and not deleted, so a layer destroyed late in the process still finds
        // the mutex alive.
        static Animated* animated = [] {
            auto* a = new Animated();
            Shutdown::atShutdown("layer animations", [a] { a->dropAll(); });
            return a;
        }();
        return *animated;
    }

    void dropAll() {
        // The animations are moved out under the lock but destroyed after it is released.
        // Destroying one may free a view and its layers, whose destructors take this same mutex;
        // doing that with the lock held would deadlock.
        std::vector<std::unique_ptr<Attached>> dropped;
        std::vector<std::shared_ptr<Layer>> holders;
        {
            std::lock_guard lock(mutex);
            for (Layer* l : layers) {
                // Held while its animations go: dropping them may release the layer itself.
                if (auto self = l->weak_from_this().lock()) holders.push_back(std::move(self));
                for (auto& a : l->attached_) dropped.push_back(std::move(a));
                l->attached_.clear();
            }
            layers.clear();
        }
        // The animations go first, while the layers they were attached to are still held.
        dropped.clear();
        holders.clear();
    }
};

void Layer::dropAllAnimations() { Animated::shared().dropAll(); }

// The inner block gives the lock back before the rest of the teardown. Sublayers and the mask may
// have other owners and live on, so their plain pointers to this layer are cleared.
Layer::~Layer() {
    {
        auto& animated = Animated::shared();
        std::lock_guard lock(animated.mutex);
        animated.layers.erase(this);
    }
    RunLoop::main().cancelPerforms(this);
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    if (mask_) mask_->superlayer_ = nullptr;
}

void Layer::setBounds(const Rect& b) { model_.bounds = b; }
void Layer::setPosition(Point p) { model_.position = p; }
void Layer::setAnchorPoint(Point p) { model_.anchorPoint = p; }

// Works back from a frame to size and position, leaving the bounds origin and the transform alone.
// A frame at 10, 20 of 100 x 50 with the anchor at 0.5, 0.5 puts the position at 60, 45.
void Layer::setFrame(const Rect& f) {
    model_.bounds.size = f.size;
    model_.position = {f.x() + model_.anchorPoint.x * f.width(), f.y() + model_.anchorPoint.y * f.height()};
}

void Layer::setTransform(const Transform3D& t) { model_.transform = t; }
void Layer::setOpacity(double o) { model_.opacity = std::clamp(o, 0.0, 1.0); }

void Layer::setMask(std::shared_ptr<Layer> m) {
    if (mask_) mask_->superlayer_ = nullptr;
    mask_ = std::move(m);
    if (mask_) {
        mask_->removeFromSuperlayer();
        mask_->superlayer_ = this;
    }
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

// The index counts the sublayers as they are before the call; one past the end means on top. A
// null layer or the layer itself is ignored.
void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    auto keep = layer;
    if (layer->superlayer_ == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        if (it != sublayers_.end()) {
            std::size_t old = static_cast<std::size_t>(it - sublayers_.begin());
            sublayers_.erase(it);
            // Taking the layer out moves those behind it down by one. Moving A to index 2 in A, B,
            // C leaves B, C and turns the index into 1, giving B, A, C: still just before C.
            if (old < index && index > 0) --index;
        }
    } else {
        layer->removeFromSuperlayer();
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = this;
    // The new superlayer may run on another time, so the ends scheduled in this subtree are worked
    // out again.
    layer->rescheduleTree();
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
    // An unknown sibling puts the layer at index 0, behind all others.
    std::size_t index = it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin());
    if (layer && layer->superlayer_ == this) {
        // Removing it first keeps the sibling's index right.
        auto keep = layer;
        layer->removeFromSuperlayer();
        it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
        index = it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin());
        insertSublayer(keep, index);
        return;
    }
    insertSublayer(std::move(layer), index);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    if (layer && layer->superlayer_ == this) {
        auto keep = layer;
        layer->removeFromSuperlayer();
        layer = keep;
    }
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& s) { return s.get() == sibling; });
    // An unknown sibling puts the layer on top. The search runs after the layer has been taken
    // out, so the index needs no correction.
    std::size_t index = it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1;
    insertSublayer(std::move(layer), index);
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // The parent may hold the last reference; without this one the erase could destroy the layer
    // before its superlayer pointer is cleared below.
    auto keep = weak_from_this().lock();
    if (parent->mask_.get() == this) {
        parent->mask_.reset();
    } else {
        auto& subs = parent->sublayers_;
        subs.erase(std::remove_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == this; }), subs.end());
    }
    superlayer_ = nullptr;
}

void Layer::setBeginTime(double t) {
    beginTime_ = t;
    rescheduleTree();
}

void Layer::setSpeed(double s) {
    speed_ = s;
    rescheduleTree();
}

void Layer::setTimeOffset(double t) {
    timeOffset_ = t;
    rescheduleTree();
}

double Layer::convertFromGlobal(double t) const {
    // Down from the root: each layer maps its superlayer's time into its own.
    std::vector<const Layer*> chain;
    for (const Layer* l = this; l; l = l->superlayer_) chain.push_back(l);
    // A layer with begin time 2 and speed 0.5 under a root that changes nothing turns 10 into (10
    // - 2) * 0.5 = 4.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) t = (t - (*it)->beginTime_) * (*it)->speed_ + (*it)->timeOffset_;
    return t;
}

namespace {

// The time of the layers' clock at which layer `l` reaches its own time T; nothing when a
// layer on the way is paused.
std::optional<double> globalTimeFor(const Layer* l, double T) {
    // The inverse of convertFromGlobal(), so it walks up from the layer to the root: the 4 of a
    // layer with begin time 2 and speed 0.5 gives 4 / 0.5 + 2 = 10. A speed of 0 has no inverse.
    for (; l; l = l->superlayer()) {
        if (l->speed() == 0) return std::nullopt;
        T = (T - l->timeOffset()) / l->speed() + l->beginTime();
    }
    return T;
}

}  // namespace

// Sets the one run loop task that ends this animation. The earlier task is cancelled before the
// checks, so an animation that is now stopped, endless or paused keeps no outdated task.
void Layer::schedule(Attached& a) {
    std::string key = "animation-" + std::to_string(a.serial);
    RunLoop::main().cancelPerforms(this, key);
    if (a.stopped) return;
    const Animation& anim = *a.anim;
    double total = anim.activeLength();
    if (std::isinf(total) || anim.speed == 0) return;
    // Solves activeTime() for the end: begin 10, length 3, offset 1 and speed 2 give 10 + (3 - 1)
    // / 2 = 11.
    double endLocal = anim.beginTime + (total - anim.timeOffset) / anim.speed;
    auto endGlobal = globalTimeFor(this, endLocal);
    if (!endGlobal) return;
    std::weak_ptr<Layer> weak = weak_from_this();
    if (weak.expired()) return;  // only layers held by shared pointers are called back
    // The task keeps the serial and not the entry, which may be gone by the time it runs.
    std::uint64_t serial = a.serial;
    auto run = [weak, serial] {
        if (auto self = weak.lock()) self->finishDue(serial);
    };
    RunLoop::main().performAfter(this, key, toDuration(*endGlobal - mediaTime()), run);
}

void Layer::rescheduleTree() {
    for (auto& a : attached_) schedule(*a);
    for (auto& s : sublayers_) s->rescheduleTree();
    if (mask_) mask_->rescheduleTree();
}

void Layer::finishDue(std::uint64_t serial) {
    auto it = std::find_if(attached_.begin(), attached_.end(), [&](auto& a) { return a->serial == serial; });
    if (it == attached_.end()) return;
    Attached& a = **it;
    double at = activeTime(*a.anim, localTime());
    // The margin accepts a task that comes a hair early through rounding; without it the end would
    // be scheduled again for almost no time.
    if (at < a.anim->activeLength() - 1e-6) {
        schedule(a);  // the timing changed on the way
        return;
    }
    stopAttached(static_cast<std::size_t>(it - attached_.begin()), true);
}

// Ends one animation, by itself or by removal. An animation that finished but is not removed on
// completion stays attached, so its fill mode can go on giving a value; it is marked so that it is
// not scheduled again. The list is settled before the callback runs, so the callback may add or
// remove animations on this layer.
void Layer::stopAttached(std::size_t index, bool finished) {
    auto anim = attached_[index]->anim;
    RunLoop::main().cancelPerforms(this, "animation-" + std::to_string(attached_[index]->serial));
    if (!finished || anim->removedOnCompletion) {
        attached_.erase(attached_.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        attached_[index]->stopped = true;
    }
    if (anim->onStop) {
        if (finished) {
            anim->onStop(true);
        } else {
            // Removal happens in the middle of a caller's work, such as the loop in
            // removeAllAnimations(), so the callback waits for the run loop instead of changing
            // the list under it.
            auto cb = anim->onStop;
            RunLoop::main().post([cb] { cb(false); });
        }
    }
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
    if (!animation) return;
    // The layer works on its own copy, so the begin time filled in next does not touch the
    // caller's object, which can be added again.
    auto copy = animation->clone();
    // A begin time of 0 stands for now, in the layer's own time.
    if (copy->beginTime == 0) copy->beginTime = localTime();
    // A named animation replaces the one with the same key, while unnamed ones pile up.
    if (!key.empty()) removeAnimation(key);
    auto a = std::make_unique<Attached>();
    a->key = key;
    a->anim = copy;
    a->serial = nextSerial_++;
    if (dynamic_cast<Transition*>(copy.get())) a->snapshot = render_internal::snapshotLayer(*this, a->snapshotSize);
    // Stays valid when the list grows, because the list holds pointers and the entry itself does
    // not move.
    Attached& ref = *a;
    attached_.push_back(std::move(a));
    {
        auto& animated = Animated::shared();
        std::lock_guard lock(animated.mutex);
        // The layer stays registered after its animations end, until it is destroyed or everything
        // is dropped.
        animated.layers.insert(this);
    }
    if (copy->onStart) {
        auto cb = copy->onStart;
        // The moment at which active time is 0: begin 10, offset 1 and speed 2 give 9.5. If a
        // paused layer on the way leaves no such moment on the clock, the start is reported
        // without delay.
        double startLocal = copy->beginTime - copy->timeOffset / (copy->speed != 0 ? copy->speed : 1);
        auto startGlobal = globalTimeFor(this, startLocal);
        double delay = startGlobal ? *startGlobal - mediaTime() : 0;
        RunLoop::main().postAfter(toDuration(delay), cb);
    }
    schedule(ref);
}

// Removes the first match only; for a named key there is no second, since addAnimation() clears
// the name first.
void Layer::removeAnimation(const std::string& key) {
    for (std::size_t i = 0; i < attached_.size(); ++i) {
        if (attached_[i]->key == key) {
            stopAttached(i, false);
            return;
        }
    }
}

void Layer::removeAllAnimations() {
    while (!attached_.empty()) stopAttached(attached_.size() - 1, false);
}

std::shared_ptr<const Animation> Layer::animationForKey(const std::string& key) const {
    for (auto& a : attached_)
        if (!key.empty() && a->key == key) return a->anim;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& a : attached_)
        if (!a->key.empty()) keys.push_back(a->key);
    return keys;
}

LayerState Layer::presentation(double globalTime) const {
    LayerState s = model_;
    if (attached_.empty()) return s;
    double T = convertFromGlobal(globalTime);
    TransformParts parts;
    for (const auto& a : attached_) applyAnimation(*a->anim, T, s, parts);
    // Done once after all animations, so a rotation from one and a scale from another end up in
    // the same transform.
    s.transform = composeParts(s.transform, parts);
    // Additive animations can push the sum outside 0 to 1.
    s.opacity = std::clamp(s.opacity, 0.0, 1.0);
    return s;
}

// Counts animations that have begun and will end by themselves: endless, paused and already
// reported ones do not count. The conversion of time 0 serves only to learn whether this layer or
// one above it is paused.
bool Layer::hasAnimationUnderWay(double globalTime) const {
    if (attached_.empty() || !globalTimeFor(this, 0)) return false;
    const double T = convertFromGlobal(globalTime);
    return std::any_of(attached_.begin(), attached_.end(), [&](const auto& a) {
        const Animation& anim = *a->anim;
        return !a->stopped && anim.speed != 0 && !std::isinf(anim.activeLength()) && activeTime(anim, T) >= 0;
    });
}

std::vector<Layer::ActiveTransition> Layer::activeTransitions(double globalTime) const {
    std::vector<ActiveTransition> out;
    if (attached_.empty()) return out;
    double T = convertFromGlobal(globalTime);
    for (const auto& a : attached_) {
        auto t = dynamic_cast<const Transition*>(a->anim.get());
        if (!t || !a->snapshot) continue;
        double at = activeTime(*t, T);
        // From its end on a transition is left out whatever its fill mode, so the old picture does
        // not stay on screen.
        if (at < 0 || at >= t->activeLength() - kEpsilon) continue;
        auto smp = sample(*t, T);
        if (!smp) continue;
        // The entry points to the layer's own animation without owning it, so it is valid only
        // while that animation stays attached.
        out.push_back({t, a->snapshot, a->snapshotSize, smp->fraction});
    }
    return out;
}

// Reads the model, not what an animation presents at the moment.
AnimationValue Layer::valueForKeyPath(const std::string& keyPath) const {
    TransformParts parts;
    return readKey(keyPath, model_, parts);
}

void Layer::setValueForKeyPath(const std::string& keyPath, const AnimationValue& value) {
    TransformParts parts;
    writeKey(keyPath, value, model_, parts);
    // A path such as "transform.rotation.z" only fills the parts, so they are merged here; the
    // model's scale and translation are kept.
    if (parts.any()) model_.transform = composeParts(model_.transform, parts);
}

// Places the contents within the bounds of the given state, so a size under animation is followed.
// Coordinates start at 0, 0 whatever the bounds origin is.
void Layer::drawContent(GraphicsContext& ctx, const LayerState& state) const {
    if (!contents_) return;
    Rect b(0, 0, state.bounds.width(), state.bounds.height());
    Size s = contents_->size();
    Rect r = b;
    auto place = [&](double x, double y) { return Rect(x, y, s.width, s.height); };
    switch (gravity_) {
        case ContentsGravity::Resize: break;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            if (s.width <= 0 || s.height <= 0) return;
            // The smaller ratio shows the whole picture, the larger one covers the bounds: 200 x
            // 100 in 100 x 100 is drawn at 100 x 50 or at 200 x 100.
            double f = gravity_ == ContentsGravity::ResizeAspect ? std::min(b.width() / s.width, b.height() / s.height)
                                                                 : std::max(b.width() / s.width, b.height() / s.height);
            r = Rect((b.width() - s.width * f) / 2, (b.height() - s.height * f) / 2, s.width * f, s.height * f);
            break;
        }
        case ContentsGravity::Center: r = place((b.width() - s.width) / 2, (b.height() - s.height) / 2); break;
        case ContentsGravity::Top: r = place((b.width() - s.width) / 2, 0); break;
        case ContentsGravity::Bottom: r = place((b.width() - s.width) / 2, b.height() - s.height); break;
        case ContentsGravity::Left: r = place(0, (b.height() - s.height) / 2); break;
        case ContentsGravity::Right: r = place(b.width() - s.width, (b.height() - s.height) / 2); break;
        case ContentsGravity::TopLeft: r = place(0, 0); break;
        case ContentsGravity::TopRight: r = place(b.width() - s.width, 0); break;
        case ContentsGravity::BottomLeft: r = place(0, b.height() - s.height); break;
        case ContentsGravity::BottomRight: r = place(b.width() - s.width, b.height() - s.height); break;
    }
    ctx.drawPicture(*contents_, r);
}

void GradientLayer::drawContent(GraphicsContext& ctx, const LayerState& state) const {
    double w = state.bounds.width(), h = state.bounds.height();
    // Saving and restoring keeps the clip from reaching what is drawn afterwards.
    ctx.save();
    ctx.clipToRect(Rect(0, 0, w, h));
    // Start and end are given as shares of the size: 0.5, 0 to 0.5, 1 on 200 x 100 runs from 100,
    // 0 to 100, 100.
    ctx.drawLinearGradient(colors, locations, {startPoint.x * w, startPoint.y * h}, {endPoint.x * w, endPoint.y * h});
    ctx.restore();
}

}  // namespace platform
