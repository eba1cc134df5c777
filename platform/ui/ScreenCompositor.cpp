#include "platform/ui/ScreenCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoSupport.h"
#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RenderInternal.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

using namespace cairo_support;

namespace {

// A rectangle of whole pixels, [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box intersect(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    bool intersects(const Box& o) const { return !intersect(o).empty(); }
    Box shifted(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
    bool operator==(const Box&) const = default;
};

constexpr double kPixelEpsilon = 1e-6;

// The pixels a rectangle of device space touches.
Box outward(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return {};
    auto lo = [](double v) { return static_cast<int>(std::floor(std::clamp(v, -1e8, 1e8) + kPixelEpsilon)); };
    auto hi = [](double v) { return static_cast<int>(std::ceil(std::clamp(v, -1e8, 1e8) - kPixelEpsilon)); };
    return {lo(r.x()), lo(r.y()), hi(r.maxX()), hi(r.maxY())};
}

bool whole(double v) { return std::abs(v - std::round(v)) < kPixelEpsilon; }

Rect intersectRects(const Rect& a, const Rect& b) {
    double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect uniteRects(const Rect& a, const Rect& b) {
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return Rect(x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0);
}

void addTransform(DrawingKey& k, const AffineTransform& t) { k.add(t.a).add(t.b).add(t.c).add(t.d).add(t.tx).add(t.ty); }

void addState(DrawingKey& k, const LayerState& st, bool withOrigin) {
    k.add(st.bounds.width()).add(st.bounds.height());
    if (withOrigin) k.add(st.bounds.x()).add(st.bounds.y());
    k.add(st.backgroundColor).add(st.cornerRadius).add(st.borderWidth).add(st.borderColor).add(st.opacity);
}

// The state of a mask and its sublayers, which shape the masked layer's picture.
void addMask(DrawingKey& k, const Layer& mask, double time) {
    LayerState st = mask.presentation(time);
    k.add(mask.identity()).add(st.hidden);
    addTransform(k, st.toSuperlayer());
    addState(k, st, true);
    k.add(static_cast<const void*>(mask.contents().get())).add(static_cast<int>(mask.contentsGravity()));
    k.add(mask.masksToBounds());
    if (typeid(mask) != typeid(Layer)) k.add(static_cast<const void*>(&mask)).add(mediaTime());
    for (auto& s : mask.sublayers()) addMask(k, *s, time);
}

// Views whose drawing is only boxes square on the screen, text and pictures, all of which
// come out the same whichever part of them is drawn.
// (Not their subclasses, which may draw more.)
bool drawsOnlyBoxesTextAndPictures(const View& v) {
    const std::type_info& t = typeid(v);
    return t == typeid(Label) || t == typeid(ImageView) || t == typeid(NavigationBar) || t == typeid(TabBar) ||
           t == typeid(Button);
}

// What is known of one layer in one frame.
struct Entry {
    const Layer* layer = nullptr;
    std::uint64_t identity = 0;
    std::uint64_t key = 0;     // everything that decides its own picture
    Box box;                   // the pixels its own drawing may touch
    Box tree;                  // ... with everything under it
    const Layer* scroller = nullptr;  // the nearest ancestor whose content can be moved
    int order = 0, orderEnd = 0;      // its place in the drawing order, and past its sublayers
    bool movable = false;             // its content can be moved as a whole (an opaque clipping layer)
    // Its drawing comes out the same whatever part of it is drawn (boxes on whole device
    // axes, text, pictures): cairo steps the edges of paths, turned shapes and rounded clips
    // from where the drawn part starts, so those are drawn whole or not at all.
    bool exact = true;
    Point origin;                     // its bounds' origin (the scrolled offset) in device pixels
    // Its drawn sublayers in drawing order, with what each draws (a range of the frame's
    // list): siblings that overlap and swap places are drawn again where they overlap.
    std::uint32_t childBegin = 0, childEnd = 0;
};

using Child = std::pair<std::uint64_t, Box>;

// Every layer drawn in one frame, in drawing order, found by address. Kept flat and reused
// from frame to frame: a frame in which nothing changed must cost next to nothing.
struct Frame {
    std::vector<Entry> entries;
    std::vector<Child> children;
    std::vector<std::pair<const Layer*, std::uint32_t>> index;  // by address

    void clear() {
        entries.clear();
        children.clear();
        index.clear();
    }
    void seal() {
        index.clear();
        for (std::uint32_t i = 0; i < entries.size(); ++i) index.emplace_back(entries[i].layer, i);
        std::sort(index.begin(), index.end());
    }
    const Entry* find(const Layer* layer) const {
        if (!layer) return nullptr;
        auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(layer, std::uint32_t{0}));
        return it != index.end() && it->first == layer ? &entries[it->second] : nullptr;
    }
    // The same layer (not a new one at a reused address).
    const Entry* find(const Entry& e) const {
        const Entry* f = find(e.layer);
        return f && f->identity == e.identity ? f : nullptr;
    }
    bool sameChildren(const Entry& a, const Frame& other, const Entry& b) const {
        return std::equal(children.begin() + a.childBegin, children.begin() + a.childEnd,
                          other.children.begin() + b.childBegin, other.children.begin() + b.childEnd);
    }
};

// The status bar is drawn last, over every window; its entry goes by this address, never read.
const char statusBarTag = 0;
const Layer* const kStatusBar = reinterpret_cast<const Layer*>(&statusBarTag);

}  // namespace

struct ScreenCompositor::Impl {
    SurfacePtr surface;
    std::shared_ptr<Image> image;
    int width = 0, height = 0;
    double scale = 0;
    bool valid = false;
    std::uint64_t frame = 0;
    double now = 0;
    Frame previous, current;
    std::vector<Child> childStack;
    int order = 0;

    struct Move {
        const Layer* layer;
        int dx, dy;  // the content moves by minus these
        Box box;
    };
    std::vector<Move> moves;
    std::vector<Box> damage;

    ScreenFrame compose(double s);
    void walkWindow(Window& w);
    Box walk(const Layer& layer, bool isRoot, const AffineTransform& parentToDevice, const AffineTransform& parentToKey,
             const Rect& clip, const Rect& keyClip, std::uint64_t inherited, bool inGroup, const Layer* scroller,
             bool curvedClip);
    // The walk's steps for one layer, inlined into it: the walk runs for every layer of every frame.
    struct Node;
    struct Inherited;
    [[gnu::always_inline]] inline void place(Node& n, bool isRoot, const AffineTransform& parentToDevice,
                                             const AffineTransform& parentToKey, bool scrolled);
    [[gnu::always_inline]] inline static bool contentMovable(const Node& n, const Rect& clip);
    [[gnu::always_inline]] inline std::uint64_t ownKey(const Node& n, std::uint64_t inherited, const Rect& keyClip,
                                                       std::uint64_t& maskKey, bool& ownExtentKnown) const;
    [[gnu::always_inline]] inline Rect ownReach(const Node& n, const Rect& clip, bool& ownExtentKnown) const;
    [[gnu::always_inline]] inline static Inherited inheritedBy(const Node& n, std::uint64_t inherited,
                                                               const Rect& clip, const Rect& keyClip,
                                                               std::uint64_t maskKey);
    [[gnu::always_inline]] inline Box walkSublayers(const Node& n, const Inherited& in, Box tree, bool inGroup,
                                                    const Layer* scroller, bool curvedClip, Entry& e);
    void findMoves();
    void findDamage();
    Box shiftOf(const Entry& e, const Frame& in) const;
    std::vector<Box> mergedDamage() const;
    std::vector<Box> wholeInexact(std::vector<Box> bands);
    void paint(const std::vector<Box>& boxes);
    void moveContent(const Move& m);
    void convert(const Box& b);
    void ensureSurface(int w, int h);
};

ScreenCompositor& ScreenCompositor::current() {
    thread_local ScreenCompositor compositor;
    return compositor;
}

ScreenCompositor::ScreenCompositor() : impl_(std::make_unique<Impl>()) {}
ScreenCompositor::~ScreenCompositor() = default;

void ScreenCompositor::invalidate() { impl_->valid = false; }

ScreenFrame ScreenCompositor::compose(double scale) { return impl_->compose(scale); }

void ScreenCompositor::Impl::ensureSurface(int w, int h) {
    if (surface && w == width && h == height) return;
    surface = wrap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    image = std::make_shared<Image>(w, h, scale);
    width = w;
    height = h;
    valid = false;
}

ScreenFrame ScreenCompositor::Impl::compose(double s) {
    if (s <= 0) s = Screen::scale() > 0 ? Screen::scale() : 1;
    Size size = Screen::bounds();
    int w = std::max(1, static_cast<int>(std::ceil(size.width * s - 1e-6)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * s - 1e-6)));
    if (s != scale) valid = false;
    scale = s;
    ensureSurface(w, h);
    ++frame;
    now = mediaTime();

    auto windows = Application::shared().windows();
    for (Window* win : windows)
        if (!win->isHidden()) win->layoutIfNeeded();

    current.clear();
    order = 0;
    for (Window* win : windows)
        if (!win->isHidden()) walkWindow(*win);
    {
        // The status bar: what it shows now decides whether its strip is drawn again.
        Application& app = Application::shared();
        DrawingKey k;
        k.add(app.isStatusBarHidden()).add(static_cast<int>(app.statusBarStyle()));
        if (!app.isStatusBarHidden()) k.add(render_internal::statusBarText());
        k.add(size.width);
        Entry e;
        e.layer = kStatusBar;
        e.key = k.value();
        e.box = e.tree = outward(Rect(0, 0, size.width * s, 20 * s));
        e.order = e.orderEnd = order++;
        current.entries.push_back(e);
    }
    current.seal();

    moves.clear();
    damage.clear();
    Box screen{0, 0, width, height};
    if (!valid) {
        damage.push_back(screen);
    } else {
        findMoves();
        findDamage();
    }

    // A frame handed out stays as it was: the next is made in a copy while it is held.
    if (image.use_count() > 1 && (!damage.empty() || !moves.empty())) image = std::make_shared<Image>(*image);
    if (image->scale() != scale) image->setScale(scale);  // only on a first frame, drawn whole

    std::vector<Rect> changed;
    for (const Move& m : moves) {
        moveContent(m);
        changed.push_back(Rect(m.box.x0, m.box.y0, m.box.x1 - m.box.x0, m.box.y1 - m.box.y0));
    }
    std::vector<Box> boxes = wholeInexact(mergedDamage());
    if (!boxes.empty()) paint(boxes);
    cairo_surface_flush(surface.get());
    for (const Box& b : boxes) {
        convert(b);
        changed.push_back(Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0));
    }
    valid = true;
    std::swap(previous, current);
    return {image, std::move(changed), frame};
}

void ScreenCompositor::Impl::walkWindow(Window& w) {
    LayerState ws = w.layer().presentation(now);
    // As the painter places it: the window's bounds origin is undone by its root's drawing.
    AffineTransform toDevice = AffineTransform::translation(w.bounds().x(), w.bounds().y())
                                   .concat(ws.toSuperlayer())
                                   .concat(AffineTransform::scale(scale, scale));
    Rect screen(0, 0, width, height);
    DrawingKey k;
    k.add(w.layer().identity());
    walk(w.layer(), true, toDevice, toDevice, screen, screen, k.value(), false, nullptr, false);
}

// One layer as the walk finds it in this frame: its state, where it lands and what kind of
// drawing it has. Lives on the walk's stack, one per level of the tree.
struct ScreenCompositor::Impl::Node {
    const Layer& layer;
    const LayerState& st;
    const std::vector<Layer::ActiveTransition>& transitions;
    AffineTransform toDevice;  // its points (bounds origin included) to device pixels
    AffineTransform toKey;     // ... to the key space (the device's outside scrolled content)
    AffineTransform childKey;  // the key space its sublayers are placed in
    Rect deviceBounds;
    View* view = nullptr;
    double opacity = 1;
    bool plain = true;      // a plain layer, no subclass with content of its own
    bool viewDraws = false;
    bool group = false;     // drawn apart and composed (opacity, mask, transition)
    bool movable = false;

    Node(const Layer& l, const LayerState& state, const std::vector<Layer::ActiveTransition>& active)
        : layer(l), st(state), transitions(active) {}
};

// What a layer's sublayers inherit: the group they are drawn in and the shape that cuts them.
struct ScreenCompositor::Impl::Inherited {
    std::uint64_t key = 0;
    Rect clip, keyClip;
};

Box ScreenCompositor::Impl::walk(const Layer& layer, bool isRoot, const AffineTransform& parentToDevice,
                                 const AffineTransform& parentToKey, const Rect& clip, const Rect& keyClip,
                                 std::uint64_t inherited, bool inGroup, const Layer* scroller, bool curvedClip) {
    const LayerState st = layer.presentation(now);
    if (!isRoot && (st.hidden || st.opacity <= 0.001)) return {};
    const auto transitions = layer.activeTransitions(now);
    Node n(layer, st, transitions);
    place(n, isRoot, parentToDevice, parentToKey, scroller != nullptr);
    n.movable = !isRoot && !inGroup && !curvedClip && contentMovable(n, clip);
    // The key space of a movable layer's content leaves out the scrolled offset.
    n.childKey = n.toKey;
    if (n.movable) {
        LayerState still = st;
        still.bounds.origin = {};
        n.childKey = still.toSuperlayer().concat(parentToKey);
    }

    bool ownExtentKnown = true;
    std::uint64_t maskKey = 0;
    const std::uint64_t key = ownKey(n, inherited, keyClip, maskKey, ownExtentKnown);
    const Rect reach = ownReach(n, clip, ownExtentKnown);

    std::size_t slot = current.entries.size();
    current.entries.emplace_back();
    Entry e;
    e.layer = &layer;
    e.identity = layer.identity();
    e.key = key;
    e.box = outward(intersectRects(reach, clip));
    e.scroller = scroller;
    e.order = order++;
    e.movable = n.movable;
    bool axisAligned = n.toDevice.b == 0 && n.toDevice.c == 0;
    e.exact = axisAligned && !curvedClip && st.cornerRadius <= 0 && !layer.mask() && transitions.empty() &&
              (n.plain || ownExtentKnown) && (!n.viewDraws || drawsOnlyBoxesTextAndPictures(*n.view));
    bool childCurved = curvedClip || (layer.masksToBounds() && (st.cornerRadius > 0 || !axisAligned));
    e.origin = Point{st.bounds.x() * n.toDevice.a, st.bounds.y() * n.toDevice.d};

    const Inherited in = inheritedBy(n, inherited, clip, keyClip, maskKey);
    e.tree = walkSublayers(n, in, e.box, inGroup || n.group, n.movable ? &layer : scroller, childCurved, e);
    e.orderEnd = order;
    current.entries[slot] = e;
    return e.tree;
}

// Where the layer lands and what kind of drawing it has.
void ScreenCompositor::Impl::place(Node& n, bool isRoot, const AffineTransform& parentToDevice,
                                   const AffineTransform& parentToKey, bool scrolled) {
    const LayerState& st = n.st;
    // For the root, the window's own placement is in parentToDevice already.
    n.toDevice = isRoot ? AffineTransform::translation(-st.bounds.x(), -st.bounds.y()).concat(parentToDevice)
                        : st.toSuperlayer().concat(parentToDevice);
    n.toKey = !scrolled ? n.toDevice
              : isRoot  ? AffineTransform::translation(-st.bounds.x(), -st.bounds.y()).concat(parentToKey)
                        : st.toSuperlayer().concat(parentToKey);
    n.opacity = isRoot ? 1.0 : st.opacity;
    n.view = n.layer.ownerView();
    n.plain = typeid(n.layer) == typeid(Layer);
    n.viewDraws = n.view && n.view->drawsContent();
    n.deviceBounds = n.toDevice.apply(st.bounds);
    n.group = n.opacity < 1 || n.layer.mask() || !n.transitions.empty();
}

// An opaque layer that cuts its sublayers to its bounds and draws nothing of its own
// besides its background: when only its bounds' origin moves (it scrolls), the pixels of
// its content can be moved instead of drawn again.
bool ScreenCompositor::Impl::contentMovable(const Node& n, const Rect& clip) {
    const LayerState& st = n.st;
    const AffineTransform& t = n.toDevice;
    if (!n.layer.masksToBounds() || !n.plain || n.layer.contents() || n.viewDraws || n.group) return false;
    if (!(st.cornerRadius <= 0 && st.borderWidth <= 0 && st.backgroundColor && st.backgroundColor->alpha >= 1))
        return false;
    if (!(t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0)) return false;
    Rect visible = intersectRects(n.deviceBounds, clip);
    return whole(visible.x()) && whole(visible.y()) && whole(visible.maxX()) && whole(visible.maxY()) &&
           visible.width() > 0 && visible.height() > 0;
}

// Everything that decides the layer's own picture. Also gives its mask's key, and whether
// its drawing's extent is known (not for a layer kind of unknown content).
std::uint64_t ScreenCompositor::Impl::ownKey(const Node& n, std::uint64_t inherited, const Rect& keyClip,
                                             std::uint64_t& maskKey, bool& ownExtentKnown) const {
    const Layer& layer = n.layer;
    DrawingKey k;
    k.add(inherited).add(layer.identity());
    addTransform(k, n.childKey);
    k.add(keyClip);
    addState(k, n.st, !n.movable);
    k.add(n.opacity).add(layer.masksToBounds());
    k.add(static_cast<const void*>(layer.contents().get())).add(static_cast<int>(layer.contentsGravity()));
    if (n.viewDraws) {
        std::optional<std::uint64_t> drawing = n.view->drawingKey();
        // A view that cannot say what its drawing depends on is drawn again every frame.
        k.add(drawing.has_value()).add(drawing ? *drawing : frame);
        k.add(n.view->displayGeneration()).add(n.view->clipsDrawingToBounds()).add(n.view->drawsOffscreen());
    }
    if (auto* g = n.plain ? nullptr : dynamic_cast<const GradientLayer*>(&layer)) {
        for (const Color& c : g->colors) k.add(c);
        for (double l : g->locations) k.add(l);
        k.add(g->startPoint.x).add(g->startPoint.y).add(g->endPoint.x).add(g->endPoint.y);
    } else if (!n.plain) {
        // A layer kind of unknown content (a player's picture): drawn again every frame.
        k.add(frame);
        ownExtentKnown = false;
    }
    if (layer.mask()) {
        DrawingKey mk;
        addMask(mk, *layer.mask(), now);
        maskKey = mk.value();
        k.add(maskKey);
    }
    for (auto& t : n.transitions) k.add(t.progress).add(t.before.get()).add(static_cast<const void*>(t.transition));
    return k.value();
}

// Where the layer's own drawing may reach; `ownExtentKnown` turns false where that is not known.
Rect ScreenCompositor::Impl::ownReach(const Node& n, const Rect& clip, bool& ownExtentKnown) const {
    const Layer& layer = n.layer;
    Rect reach = n.deviceBounds;
    if (layer.contents() && layer.contentsGravity() != ContentsGravity::Resize &&
        layer.contentsGravity() != ContentsGravity::ResizeAspect)
        ownExtentKnown = false;
    if (!n.transitions.empty()) ownExtentKnown = false;
    if (n.viewDraws && !n.view->clipsDrawingToBounds()) {
        if (std::optional<Rect> extent = n.view->drawingExtent())
            reach = uniteRects(reach, n.toDevice.apply(extent->offsetBy(n.st.bounds.x(), n.st.bounds.y())));
        else
            ownExtentKnown = false;
    }
    if (!ownExtentKnown) reach = layer.masksToBounds() ? n.deviceBounds : clip;
    return reach;
}

ScreenCompositor::Impl::Inherited ScreenCompositor::Impl::inheritedBy(const Node& n, std::uint64_t inherited,
                                                                      const Rect& clip, const Rect& keyClip,
                                                                      std::uint64_t maskKey) {
    const Layer& layer = n.layer;
    DrawingKey ik;
    ik.add(inherited);
    if (n.group) ik.add(layer.identity()).add(n.opacity).add(maskKey);
    for (auto& t : n.transitions) ik.add(t.progress);
    Inherited in;
    in.clip = clip;
    in.keyClip = keyClip;
    if (layer.masksToBounds()) {
        in.clip = intersectRects(clip, n.deviceBounds);
        LayerState still = n.st;
        if (n.movable) still.bounds.origin = {};
        in.keyClip = intersectRects(keyClip, (n.movable ? n.childKey : n.toKey).apply(still.bounds));
        ik.add(n.st.cornerRadius).add(n.st.bounds.width()).add(n.st.bounds.height());
    }
    in.key = ik.value();
    return in;
}

// Walks the sublayers in drawing order; gives the pixels the whole tree may touch and notes
// in `e` the range of the frame's child list that holds its drawn sublayers.
Box ScreenCompositor::Impl::walkSublayers(const Node& n, const Inherited& in, Box tree, bool inGroup,
                                          const Layer* scroller, bool curvedClip, Entry& e) {
    bool several = n.layer.sublayers().size() > 1;
    std::size_t mark = childStack.size();
    render_internal::forEachSublayerInOrder(n.layer, [&](const Layer& sub) {
        Box t = walk(sub, false, n.toDevice, n.childKey, in.clip, in.keyClip, in.key, inGroup, scroller, curvedClip);
        if (!t.empty() && several) childStack.emplace_back(sub.identity(), t);
        tree = tree.unite(t);
    });
    e.childBegin = static_cast<std::uint32_t>(current.children.size());
    current.children.insert(current.children.end(), childStack.begin() + static_cast<std::ptrdiff_t>(mark), childStack.end());
    e.childEnd = static_cast<std::uint32_t>(current.children.size());
    childStack.resize(mark);
    return tree;
}

// The scrolled layers whose content can be moved: same key and place as before, only the
// offset changed, by whole pixels.
void ScreenCompositor::Impl::findMoves() {
    for (const Entry& e : current.entries) {
        if (!e.movable) continue;
        const Entry* found = previous.find(e);
        if (!found) continue;
        const Entry& p = *found;
        if (!p.movable || p.key != e.key) continue;
        double dx = e.origin.x - p.origin.x, dy = e.origin.y - p.origin.y;
        if (dx == 0 && dy == 0) continue;
        if (p.box != e.box) {
            damage.push_back(p.box);
            damage.push_back(e.box);
            continue;
        }
        int w = e.box.x1 - e.box.x0, h = e.box.y1 - e.box.y0;
        if (!whole(dx) || !whole(dy) || std::abs(dx) >= w || std::abs(dy) >= h) {
            damage.push_back(e.box);
            continue;
        }
        moves.push_back({e.layer, static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)), e.box});
    }
    // A scroller inside another that moves: its own pixels travel with the outer move.
    // Keep only the outermost of nested moves; the inner ones are drawn again.
    std::vector<Move> kept;
    for (const Move& m : moves) {
        bool nested = false;
        for (const Entry* up = current.find(current.find(m.layer)->scroller); up; up = current.find(up->scroller))
            for (const Move& o : moves)
                if (o.layer == up->layer) nested = true;
        if (nested)
            damage.push_back(m.box);
        else
            kept.push_back(m);
    }
    moves.swap(kept);
}

// How far an entry's pixels were moved this frame by the moves of its scrolling ancestors.
Box ScreenCompositor::Impl::shiftOf(const Entry& e, const Frame& in) const {
    int dx = 0, dy = 0;
    for (const Entry* up = in.find(e.scroller); up; up = in.find(up->scroller)) {
        const Entry* now = current.find(*up);
        for (const Move& m : moves)
            if (now && m.layer == now->layer) {
                dx += m.dx;
                dy += m.dy;
            }
    }
    return {-dx, -dy, 0, 0};
}

void ScreenCompositor::Impl::findDamage() {
    auto movedBox = [&](const Entry& e, const Frame& in) {
        Box s = shiftOf(e, in);
        return e.box.shifted(s.x0, s.y0);
    };
    for (const Entry& e : current.entries) {
        const Entry* p = previous.find(e);
        if (!p) {
            damage.push_back(e.box);
            continue;
        }
        if (p->key != e.key) {
            damage.push_back(movedBox(*p, previous));
            damage.push_back(e.box);
        } else if (!e.exact && !moves.empty() && movedBox(*p, previous) != e.box) {
            // Moved with scrolled content while it came into view or left it.
            damage.push_back(e.box);
        }
        if (e.childEnd - e.childBegin < 2 || current.sameChildren(e, previous, *p)) continue;
        // Sublayers that swapped places: where they overlap.
        Box shift = shiftOf(e, current);  // the old places travelled with the moves
        for (const Move& m : moves)
            if (m.layer == e.layer) shift = shift.shifted(-m.dx, -m.dy);
        std::unordered_map<std::uint64_t, std::uint32_t> place;
        for (std::uint32_t i = p->childBegin; i < p->childEnd; ++i) place[previous.children[i].first] = i;
        for (std::uint32_t i = e.childBegin; i < e.childEnd; ++i)
            for (std::uint32_t j = i + 1; j < e.childEnd; ++j) {
                auto a = place.find(current.children[i].first), b = place.find(current.children[j].first);
                if (a == place.end() || b == place.end() || a->second < b->second) continue;
                damage.push_back(current.children[i].second.intersect(current.children[j].second));
                damage.push_back(previous.children[a->second]
                                     .second.intersect(previous.children[b->second].second)
                                     .shifted(shift.x0, shift.y0));
            }
    }
    for (const Entry& p : previous.entries)
        if (!current.find(p)) damage.push_back(movedBox(p, previous));
    // What lies over a moved area was moved with it: draw it again where it was and is.
    for (const Move& m : moves) {
        const Entry& now = *current.find(m.layer);
        const Entry& before = *previous.find(now);
        for (const Entry& e : current.entries)
            if (e.order >= now.orderEnd && e.box.intersects(m.box)) damage.push_back(e.box.intersect(m.box));
        for (const Entry& p : previous.entries)
            if (p.order >= before.orderEnd && p.box.intersects(m.box))
                damage.push_back(p.box.intersect(m.box).shifted(-m.dx, -m.dy).intersect(m.box));
        // The strips the content left uncovered.
        Box kept = m.box.shifted(-m.dx, -m.dy).intersect(m.box);
        if (kept.y0 > m.box.y0) damage.push_back({m.box.x0, m.box.y0, m.box.x1, kept.y0});
        if (kept.y1 < m.box.y1) damage.push_back({m.box.x0, kept.y1, m.box.x1, m.box.y1});
        if (kept.x0 > m.box.x0) damage.push_back({m.box.x0, m.box.y0, kept.x0, m.box.y1});
        if (kept.x1 < m.box.x1) damage.push_back({kept.x1, m.box.y0, m.box.x1, m.box.y1});
    }
}

// The damage as whole rows of the screen, overlapping and nearby bands joined. Whole rows,
// because pixman steps along a row from where its span starts: an image scaled or turned,
// or a rounded clip, drawn from the middle of a row can differ in the last bit from the
// same drawn from the row's start.
std::vector<Box> ScreenCompositor::Impl::mergedDamage() const {
    Box screen{0, 0, width, height};
    std::vector<Box> out;
    for (const Box& d : damage) {
        Box b = d.intersect(screen);
        if (!b.empty()) out.push_back({0, b.y0, width, b.y1});
    }
    bool joined = true;
    while (joined) {
        joined = false;
        for (std::size_t i = 0; i < out.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < out.size() && !joined; ++j) {
                Box u = out[i].unite(out[j]);
                if (out[i].intersects(out[j]) || u.area() <= (out[i].area() + out[j].area()) * 5 / 4) {
                    out[i] = u;
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
    }
    if (out.size() > 24) {
        Box all;
        for (const Box& b : out) all = all.unite(b);
        out = {all};
    }
    return out;
}

// Bands widened until every inexact drawing they touch lies wholly inside one of them.
std::vector<Box> ScreenCompositor::Impl::wholeInexact(std::vector<Box> bands) {
    for (int round = 0; round < 8 && !bands.empty(); ++round) {
        bool widened = false;
        for (const Entry& e : current.entries) {
            if (e.exact || e.box.empty()) continue;
            bool touched = false, inside = false;
            for (const Box& b : bands) {
                if (!b.intersects(e.box)) continue;
                touched = true;
                if (b.y0 <= e.box.y0 && e.box.y1 <= b.y1) inside = true;
            }
            if (touched && !inside) {
                damage.push_back({0, e.box.y0, width, e.box.y1});
                widened = true;
            }
        }
        if (!widened) return bands;
        for (const Box& b : bands) damage.push_back(b);
        bands = mergedDamage();
    }
    return bands.empty() ? bands : std::vector<Box>{{0, 0, width, height}};
}

void ScreenCompositor::Impl::paint(const std::vector<Box>& boxes) {
    cairo_t* cr = cairo_create(surface.get());
    for (const Box& b : boxes) cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale, scale);
    std::function<bool(const Layer&)> skip = [&](const Layer& layer) {
        const Entry* e = current.find(&layer);
        if (!e || e->identity != layer.identity()) return false;
        for (const Box& b : boxes)
            if (e->tree.intersects(b)) return false;
        return true;
    };
    {
        GraphicsContext ctx(cr);
        for (Window* w : Application::shared().windows()) {
            if (w->isHidden()) continue;
            cairo_save(cr);
            cairo_matrix_t m;
            AffineTransform t = w->layer().presentation(now).toSuperlayer();
            cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_transform(cr, &m);
            cairo_translate(cr, w->bounds().x(), w->bounds().y());
            render_internal::Painter p{cr, ctx, now, true, &skip};
            p.drawTree(w->layer(), true);
            cairo_restore(cr);
        }
        render_internal::drawStatusBar(cr, Screen::bounds().width);
    }
    cairo_destroy(cr);
}

// Moves the pixels of a scrolled area, in the kept surface and picture alike.
void ScreenCompositor::Impl::moveContent(const Move& m) {
    cairo_surface_flush(surface.get());
    Box dst = m.box.shifted(-m.dx, -m.dy).intersect(m.box);
    if (dst.empty()) return;
    int rowBytes = (dst.x1 - dst.x0) * 4;
    auto moveRows = [&](std::uint8_t* base, std::size_t stride) {
        auto row = [&](int y) {
            std::memmove(base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(dst.x0) * 4,
                         base + static_cast<std::size_t>(y + m.dy) * stride + static_cast<std::size_t>(dst.x0 + m.dx) * 4,
                         static_cast<std::size_t>(rowBytes));
        };
        if (m.dy > 0)
            for (int y = dst.y0; y < dst.y1; ++y) row(y);
        else
            for (int y = dst.y1 - 1; y >= dst.y0; --y) row(y);
    };
    moveRows(cairo_image_surface_get_data(surface.get()), static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())));
    moveRows(image->bytes(), image->stride());
    cairo_surface_mark_dirty(surface.get());
}

// The surface's premultiplied pixels into the picture's straight RGBA, within a box.
void ScreenCompositor::Impl::convert(const Box& b) {
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    std::uint8_t* dst = image->bytes();
    for (int y = b.y0; y < b.y1; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride) + b.x0;
        std::uint8_t* o = dst + static_cast<std::size_t>(y) * image->stride() + static_cast<std::size_t>(b.x0) * 4;
        int n = b.x1 - b.x0;
        // The screen is nearly all opaque: a whole opaque row only swaps red and blue.
        std::uint32_t all = 0xFF000000u;
        for (int x = 0; x < n; ++x) all &= in[x];
        if ((all & 0xFF000000u) == 0xFF000000u) {
            for (int x = 0; x < n; ++x) {
                std::uint32_t p = in[x];
                std::uint32_t q = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                std::memcpy(o + static_cast<std::size_t>(x) * 4, &q, 4);  // bytes R, G, B, A
            }
            continue;
        }
        for (int x = 0; x < n; ++x, o += 4) {
            std::uint32_t p = in[x];
            unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            o[0] = static_cast<std::uint8_t>(cairo_support::unpremultiply(r, a));
            o[1] = static_cast<std::uint8_t>(cairo_support::unpremultiply(g, a));
            o[2] = static_cast<std::uint8_t>(cairo_support::unpremultiply(bl, a));
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
}

}  // namespace platform
