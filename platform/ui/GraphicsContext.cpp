/*
 * Draws shapes, pictures, text and gradients through cairo, and renders into images held in
 * memory. Colours and alpha live in a stack of their own beside cairo's saved states, and are
 * combined only when something is painted; matrix, clip, line style and operator stay in cairo.
 * Pictures pass from straight RGBA bytes to premultiplied cairo surfaces, are cached on the
 * picture, and may then go through a per-thread store of scaled copies. ImageRenderer supplies a
 * surface and context, and converts the pixels back at the end.
 */
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/ui/CairoSupport.h"

namespace platform {

namespace cairo_support {

// Takes over the caller's reference: the last SurfacePtr destroys the surface, so the caller must
// not destroy it as well.
SurfacePtr wrap(cairo_surface_t* s) { return SurfacePtr(s, cairo_surface_destroy); }

// Converts straight RGBA bytes to cairo's premultiplied 32-bit words. An empty image or a failed
// allocation gives null, which the drawing methods treat as nothing to draw.
SurfacePtr surfaceFromImage(const Image& image) {
    int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    const std::uint8_t* src = image.bytes();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dst + y * stride);
        const std::uint8_t* in = src + static_cast<std::size_t>(y) * image.stride();
        for (int x = 0; x < w; ++x, in += 4) {
            unsigned a = in[3];
            // Adding 127 rounds to the nearest value instead of down: for a channel of 201 at
            // alpha 128, 25728 / 255 would be cut to 100, while 25855 / 255 gives 101.
            unsigned r = (in[0] * a + 127) / 255, g = (in[1] * a + 127) / 255, b = (in[2] * a + 127) / 255;
            // The word is built by value, not byte by byte, because ARGB32 is defined in the
            // machine's own byte order.
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return wrap(s);
}

SurfacePtr surfaceFor(const Picture& picture) {
    // The cast is unchecked, so the drawing cache may hold nothing but a surface stored by this
    // function. A failed conversion is not stored and is tried again at the next drawing.
    if (auto cached = picture.drawingCache()) return std::static_pointer_cast<cairo_surface_t>(cached);
    SurfacePtr s = surfaceFromImage(picture.bitmap());
    if (s) picture.setDrawingCache(s);
    return s;
}

// The surface must be an image surface with 32-bit pixels. The result is a copy, independent of
// later drawing.
Image imageFromSurface(cairo_surface_t* s, double scale) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    bool hasAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    Image out(w, h, scale);
    std::uint8_t* dst = out.bytes();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        std::uint8_t* o = dst + static_cast<std::size_t>(y) * out.stride();
        for (int x = 0; x < w; ++x, o += 4) {
            std::uint32_t p = row[x];
            // In formats without alpha the top byte has no defined value, so those pixels are
            // taken as opaque.
            unsigned a = hasAlpha ? (p >> 24) & 0xFF : 255;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            o[0] = static_cast<std::uint8_t>(unpremultiply(r, a));
            o[1] = static_cast<std::uint8_t>(unpremultiply(g, a));
            o[2] = static_cast<std::uint8_t>(unpremultiply(b, a));
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

}  // namespace cairo_support

using namespace cairo_support;

// The part of the drawing state kept outside cairo. Its stack moves in step with cairo's in save()
// and restore(), so a colour or alpha set in between is undone together with the matrix and clip.
struct GraphicsContext::State {
    struct S {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double alpha = 1;
    };
    std::vector<S> stack{S{}};
    S& top() { return stack.back(); }
};

GraphicsContext::GraphicsContext(_cairo* cr) : cr_(cr), state_(std::make_unique<State>()) {
    cairo_set_line_width(cr_, 1.0);
}

GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::save() {
    cairo_save(cr_);
    state_->stack.push_back(state_->top());
}

void GraphicsContext::restore() {
    cairo_restore(cr_);
    // The bottom entry is never popped, so top() always has something to refer to.
    if (state_->stack.size() > 1) state_->stack.pop_back();
}

void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double angle) { cairo_rotate(cr_, angle); }

// Points pass through t first and then through the matrix already in place. The order a, b, c, d
// matches cairo's xx, yx, xy, yy, and currentTransform() reads it back the same way.
void GraphicsContext::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

AffineTransform GraphicsContext::currentTransform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::setFillColor(const Color& c) { state_->top().fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { state_->top().stroke = c; }
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, w); }

void GraphicsContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
    // An empty list turns dashing off and gives solid lines again.
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

// Replaces the current alpha instead of multiplying it: setting 0.5 twice leaves 0.5. Each drawing
// method multiplies it in when it paints.
void GraphicsContext::setAlpha(double a) { state_->top().alpha = std::clamp(a, 0.0, 1.0); }
double GraphicsContext::alpha() const { return state_->top().alpha; }

// The operator belongs to cairo's saved state, so it lasts until the next call here or the
// matching restore().
void GraphicsContext::setBlendMode(BlendMode mode) {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (mode) {
        case BlendMode::Normal: op = CAIRO_OPERATOR_OVER; break;
        case BlendMode::Multiply: op = CAIRO_OPERATOR_MULTIPLY; break;
        case BlendMode::Screen: op = CAIRO_OPERATOR_SCREEN; break;
        case BlendMode::Overlay: op = CAIRO_OPERATOR_OVERLAY; break;
        case BlendMode::Darken: op = CAIRO_OPERATOR_DARKEN; break;
        case BlendMode::Lighten: op = CAIRO_OPERATOR_LIGHTEN; break;
        case BlendMode::ColorDodge: op = CAIRO_OPERATOR_COLOR_DODGE; break;
        case BlendMode::ColorBurn: op = CAIRO_OPERATOR_COLOR_BURN; break;
        case BlendMode::SoftLight: op = CAIRO_OPERATOR_SOFT_LIGHT; break;
        case BlendMode::HardLight: op = CAIRO_OPERATOR_HARD_LIGHT; break;
        case BlendMode::Difference: op = CAIRO_OPERATOR_DIFFERENCE; break;
        case BlendMode::Exclusion: op = CAIRO_OPERATOR_EXCLUSION; break;
        case BlendMode::Hue: op = CAIRO_OPERATOR_HSL_HUE; break;
        case BlendMode::Saturation: op = CAIRO_OPERATOR_HSL_SATURATION; break;
        case BlendMode::Color: op = CAIRO_OPERATOR_HSL_COLOR; break;
        case BlendMode::Luminosity: op = CAIRO_OPERATOR_HSL_LUMINOSITY; break;
        case BlendMode::Clear: op = CAIRO_OPERATOR_CLEAR; break;
        case BlendMode::Copy: op = CAIRO_OPERATOR_SOURCE; break;
        case BlendMode::SourceIn: op = CAIRO_OPERATOR_IN; break;
        case BlendMode::SourceOut: op = CAIRO_OPERATOR_OUT; break;
        case BlendMode::SourceAtop: op = CAIRO_OPERATOR_ATOP; break;
        case BlendMode::DestinationOver: op = CAIRO_OPERATOR_DEST_OVER; break;
        case BlendMode::DestinationIn: op = CAIRO_OPERATOR_DEST_IN; break;
        case BlendMode::DestinationOut: op = CAIRO_OPERATOR_DEST_OUT; break;
        case BlendMode::DestinationAtop: op = CAIRO_OPERATOR_DEST_ATOP; break;
        case BlendMode::Xor: op = CAIRO_OPERATOR_XOR; break;
    }
    cairo_set_operator(cr_, op);
}

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void GraphicsContext::lineTo(Point p) { cairo_line_to(cr_, p.x, p.y); }
void GraphicsContext::curveTo(Point c1, Point c2, Point e) { cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, e.x, e.y); }

void GraphicsContext::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
    // A negative radius is treated as zero, which shrinks the arc to its centre.
    if (radius < 0) radius = 0;
    // With y down, increasing angles turn clockwise on the screen.
    if (clockwise)
        cairo_arc(cr_, c.x, c.y, radius, a0, a1);
    else
        cairo_arc_negative(cr_, c.x, c.y, radius, a0, a1);
}

void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height()); }

void GraphicsContext::addRoundedRect(const Rect& r, double radius, unsigned corners) {
    double x = r.minX(), y = r.minY(), w = std::abs(r.width()), h = std::abs(r.height());
    // Half the shorter side is the limit, so opposite corners cannot overlap: a 100 x 40 rectangle
    // asked for radius 30 gets 20, and its short ends become half circles.
    radius = std::max(0.0, std::min(radius, std::min(w, h) / 2));
    if (radius <= 0 || corners == 0) {
        addRect(Rect(x, y, w, h));
        return;
    }
    // A corner left out of the mask gets radius zero, so the straight edges on both sides run on
    // to meet there.
    auto rad = [&](unsigned c) { return (corners & c) ? radius : 0.0; };
    double tl = rad(CornerTopLeft), tr = rad(CornerTopRight), br = rad(CornerBottomRight), bl = rad(CornerBottomLeft);
    // Starts a separate outline, so no line joins it to an earlier point of the path. The outline
    // then runs clockwise on the screen from the top edge, each arc covering a quarter turn.
    cairo_new_sub_path(cr_);
    cairo_move_to(cr_, x + tl, y);
    cairo_line_to(cr_, x + w - tr, y);
    if (tr > 0) cairo_arc(cr_, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_line_to(cr_, x + w, y + h - br);
    if (br > 0) cairo_arc(cr_, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_line_to(cr_, x + bl, y + h);
    if (bl > 0) cairo_arc(cr_, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_line_to(cr_, x, y + tl);
    if (tl > 0) cairo_arc(cr_, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void GraphicsContext::addEllipse(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    // The ellipse is a unit circle under a stretched matrix.
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    // The restore brings back the matrix but keeps the path, which is not part of cairo's saved
    // state. A later stroke therefore has an even width instead of a stretched one.
    cairo_restore(cr_);
}

void GraphicsContext::closePath() { cairo_close_path(cr_); }

namespace {
void setSource(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}
}  // namespace

void GraphicsContext::fillPath(bool evenOdd) {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // The source is set at each fill, because images and gradients leave their own source behind
    // in cairo.
    setSource(cr_, state_->top().fill, state_->top().alpha);
    cairo_fill(cr_);
}

void GraphicsContext::strokePath() {
    setSource(cr_, state_->top().stroke, state_->top().alpha);
    cairo_stroke(cr_);
}

void GraphicsContext::fillAndStrokePath() {
    setSource(cr_, state_->top().fill, state_->top().alpha);
    // A plain fill would consume the path and leave nothing to stroke. The stroke comes second, so
    // its inner half lies over the fill.
    cairo_fill_preserve(cr_);
    setSource(cr_, state_->top().stroke, state_->top().alpha);
    cairo_stroke(cr_);
}

void GraphicsContext::clipToPath(bool evenOdd) {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Clips only ever narrow: the new region is cut with the one in force, and only restore()
    // widens it again.
    cairo_clip(cr_);
}

void GraphicsContext::fillRect(const Rect& r) {
    // Drops whatever path was under construction, which would otherwise be filled together with
    // the rectangle.
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}

void GraphicsContext::clearRect(const Rect& r) {
    // Saving around the fill confines the CLEAR operator to this call.
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    addRect(r);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void GraphicsContext::fillEllipse(const Rect& r) {
    cairo_new_path(cr_);
    addEllipse(r);
    fillPath();
}

void GraphicsContext::clipToRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    cairo_clip(cr_);
}

namespace {

void paintSurface(cairo_t* cr, cairo_surface_t* surf, const Rect& src, const Rect& dst, double alpha,
                  const Color* tint) {
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    // A surface limited to src keeps the filter from reading neighbouring pixels. With the PAD
    // setting below, samples past the edge repeat the edge pixel, so adjoining nine-piece parts
    // show no bleeding.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(surf, src.x(), src.y(), src.width(), src.height());
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    // The padded pattern has no end, so the clip is what stops the painting at dst.
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    // A source 100 pixels wide drawn 50 units wide scales by 0.5; the two axes are independent.
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    if (tint) {
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha * alpha);
        // With a tint the picture's own colours are ignored: its alpha is the stencil through
        // which the tint is painted.
        cairo_mask(cr, pat);
    } else {
        cairo_set_source(cr, pat);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(pat);
    cairo_restore(cr);
    // Cairo's source and the pattern hold references of their own, so these are only the local
    // ones being given up.
    cairo_surface_destroy(sub);
}

// Pictures scaled once for their place in device pixels (size and the quarter of a pixel
// where they start), then copied at whole pixels. A grid of thumbnails redrawn while it
// scrolls would otherwise resample every picture every frame; and pixman resamples a row
// from where the drawn part of it starts, so a picture drawn in parts (the screen drawn
// again in bands) could differ in the last bit from the same picture drawn whole.
class ScaledPictures {
public:
    // Compared and hashed as raw bytes, which needs a layout without padding: on a 64-bit build
    // every field takes eight bytes. A smaller field would add bytes with no meaning and break
    // lookups. Values that are equal but differ in their bits, such as 0.0 and -0.0, merely cost
    // another copy.
    struct Key {
        cairo_surface_t* source;
        double sx, sy, sw, sh, dw, dh, fx, fy;
        bool operator==(const Key& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            const auto* p = reinterpret_cast<const unsigned char*>(&k);
            std::size_t h = 1469598103934665603ull;
            for (std::size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
            return h;
        }
    };

    // One store per thread needs no lock, and the byte budget therefore applies to each thread
    // separately.
    static ScaledPictures& current() {
        thread_local ScaledPictures cache;
        return cache;
    }
    ~ScaledPictures() {
        for (auto& e : order_) cairo_surface_destroy(e.first.source);
    }

    // The picture's part `src` drawn into a device rectangle of size dw x dh starting at the
    // fraction (fx, fy) of a pixel, cut to that rectangle as drawing cuts it.
    cairo_surface_t* get(cairo_surface_t* source, const Rect& src, double dw, double dh, double fx, double fy) {
        // The returned surface belongs to the store and may be evicted by a later get(), so it
        // must be used before that. The source's pixels must not change once it has been scaled,
        // since the key knows only its address.
        Key key{};
        key.source = source;
        key.sx = src.x(), key.sy = src.y(), key.sw = src.width(), key.sh = src.height();
        key.dw = dw, key.dh = dh, key.fx = fx, key.fy = fy;
        auto it = index_.find(key);
        if (it != index_.end()) {
            // Moves the entry to the front as the most recently used. Splicing keeps list
            // iterators valid, so index_ needs no update.
            order_.splice(order_.begin(), order_, it->second);
            return it->second->second.get();
        }
        // Leaves room for the fractional start: a width of 10.5 starting at 0.75 ends at 11.25 and
        // needs 12 pixels.
        int w = static_cast<int>(std::ceil(fx + dw)), h = static_cast<int>(std::ceil(fy + dh));
        SurfacePtr scaled = wrap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        cairo_t* c = cairo_create(scaled.get());
        cairo_surface_t* sub = cairo_surface_create_for_rectangle(source, src.x(), src.y(), src.width(), src.height());
        // The fractional edges of this clip give partly covered border pixels, which the later
        // copy at whole pixels carries over.
        cairo_rectangle(c, fx, fy, dw, dh);
        cairo_clip(c);
        cairo_translate(c, fx, fy);
        cairo_scale(c, dw / src.width(), dh / src.height());
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        cairo_set_source(c, pat);
        cairo_paint(c);
        cairo_pattern_destroy(pat);
        cairo_surface_destroy(sub);
        cairo_destroy(c);
        cairo_surface_flush(scaled.get());
        bytes_ += static_cast<std::size_t>(w) * h * 4;
        cairo_surface_reference(source);  // the key's address stays this surface's
        order_.emplace_front(key, scaled);
        index_[key] = order_.begin();
        // Evicts from the least recently used end. The entry just added always stays, even if it
        // exceeds the budget alone, because its pointer is about to be returned.
        while (bytes_ > kBudget && order_.size() > 1) {
            auto& last = order_.back();
            bytes_ -= static_cast<std::size_t>(cairo_image_surface_get_width(last.second.get())) *
                      cairo_image_surface_get_height(last.second.get()) * 4;
            // The index entry goes first, as its key is read from the list node that pop_back()
            // destroys.
            index_.erase(last.first);
            cairo_surface_destroy(last.first.source);
            order_.pop_back();
        }
        return scaled.get();
    }

private:
    static constexpr std::size_t kBudget = 96u << 20;
    std::list<std::pair<Key, SurfacePtr>> order_;
    std::unordered_map<Key, std::list<std::pair<Key, SurfacePtr>>::iterator, KeyHash> index_;
    std::size_t bytes_ = 0;
};

// A picture's part drawn as paintSurface does, through the scaled copies when the drawing
// stands square on the device.
void paintPicture(cairo_t* cr, cairo_surface_t* surf, const Rect& src, const Rect& dst, double alpha,
                  const Color* tint) {
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Where the picture lands in device pixels; valid only without rotation or skew, which is
    // tested next.
    double dx = m.xx * dst.x() + m.x0, dy = m.yy * dst.y() + m.y0;
    double dw = m.xx * dst.width(), dh = m.yy * dst.height();
    bool square = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
    // One source pixel per device pixel at a whole position needs no resampling, so a stored copy
    // would gain nothing.
    bool copied = dw == src.width() && dh == src.height() && dx == std::floor(dx) && dy == std::floor(dy);
    // A picture of 4096 x 4096 pixels takes 64 MiB at four bytes each, two thirds of the store's
    // budget; anything larger is drawn directly.
    if (!square || copied || dw * dh > 4096.0 * 4096.0 || std::abs(dx) > 1e7 || std::abs(dy) > 1e7) {
        paintSurface(cr, surf, src, dst, alpha, tint);
        return;
    }
    // The start is kept to a quarter of a pixel, so a picture that moves by fractions (a
    // slowing scroll) is scaled a few times, not once a frame.
    double qx = std::round(dx * 4) / 4, qy = std::round(dy * 4) / 4;
    double ox = std::floor(qx), oy = std::floor(qy);
    cairo_surface_t* scaled = ScaledPictures::current().get(surf, src, dw, dh, qx - ox, qy - oy);
    cairo_save(cr);
    // The copy is already in device pixels, so it is placed without the current matrix. The clip
    // in force still applies.
    cairo_identity_matrix(cr);
    if (tint) {
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha * alpha);
        cairo_mask_surface(cr, scaled, ox, oy);
    } else {
        cairo_set_source_surface(cr, scaled, ox, oy);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

}  // namespace

void GraphicsContext::drawPicture(const Picture& picture, const Rect& r, double alpha, const Color* tint) {
    SurfacePtr surf = surfaceFor(picture);
    if (!surf) return;
    double a = alpha * state_->top().alpha;
    // A tint passed for a picture in any other rendering mode is ignored.
    const Color* useTint = picture.renderingMode() == Picture::RenderingMode::AlwaysTemplate ? tint : nullptr;
    double pw = picture.bitmap().pixelWidth(), ph = picture.bitmap().pixelHeight(), s = picture.scale();
    if (!picture.isStretchable()) {
        paintPicture(cr_, surf.get(), Rect(0, 0, pw, ph), r, a, useTint);
        return;
    }
    // Nine pieces: the caps keep their size in points, the middle stretches.
    EdgeInsets c = picture.capInsets();
    // The left and top caps take their space first, and the opposite ones get what remains: in a
    // width of 10 with caps of 8, the left takes 8 and the right 2.
    double l = std::min(c.left, r.width()), rt = std::min(c.right, std::max(0.0, r.width() - l));
    double t = std::min(c.top, r.height()), b = std::min(c.bottom, std::max(0.0, r.height() - t));
    // Source cuts are in pixels, destination cuts in points: at scale 2 a cap of 6 points covers
    // 12 pixels of the bitmap.
    double sx[4] = {0, c.left * s, pw - c.right * s, pw};
    double sy[4] = {0, c.top * s, ph - c.bottom * s, ph};
    double dx[4] = {r.x(), r.x() + l, r.maxX() - rt, r.maxX()};
    double dy[4] = {r.y(), r.y() + t, r.maxY() - b, r.maxY()};
    // Pieces of no width or height, from a zero cap or a narrow target, are skipped inside
    // paintPicture().
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            paintPicture(cr_, surf.get(), Rect(sx[j], sy[i], sx[j + 1] - sx[j], sy[i + 1] - sy[i]),
                         Rect(dx[j], dy[i], dx[j + 1] - dx[j], dy[i + 1] - dy[i]), a, useTint);
}

// Only the mask's alpha matters; its colours are replaced by the current fill colour.
void GraphicsContext::fillThroughMask(const Image& mask, const Rect& r) {
    SurfacePtr surf = surfaceFromImage(mask);
    if (!surf) return;
    Color fill = state_->top().fill;
    paintSurface(cr_, surf.get(), Rect(0, 0, mask.pixelWidth(), mask.pixelHeight()), r, state_->top().alpha, &fill);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha) {
    // The pixels are converted on every call, with nothing cached. A picture drawn repeatedly is
    // cheaper as a Picture through drawPicture().
    SurfacePtr surf = surfaceFromImage(image);
    if (!surf) return;
    paintSurface(cr_, surf.get(), Rect(0, 0, image.pixelWidth(), image.pixelHeight()), r, alpha * state_->top().alpha,
                 nullptr);
}

void GraphicsContext::drawText(const std::string& text, const TextStyle& style, const Rect& r, bool centerVertically) {
    // The style is copied only when the context's alpha has to be folded into its colour.
    if (state_->top().alpha < 1) {
        TextStyle s = style;
        s.color.alpha *= state_->top().alpha;
        TextLayout::draw(cr_, text, s, r, centerVertically);
        return;
    }
    TextLayout::draw(cr_, text, style, r, centerVertically);
}

void GraphicsContext::drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                                         Point start, Point end) {
    if (colors.empty()) return;
    cairo_pattern_t* pat = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Colours without a given location are spread evenly by index: three get 0, 0.5 and 1. A
        // single colour gets 0, which avoids dividing by zero.
        double loc = i < locations.size() ? locations[i]
                                          : (colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1));
        const Color& c = colors[i];
        cairo_pattern_add_color_stop_rgba(pat, loc, c.red, c.green, c.blue, c.alpha * state_->top().alpha);
    }
    cairo_set_source(cr_, pat);
    // Paints the whole clip, and the end colours continue past start and end. A caller wanting a
    // limited shape clips to it first.
    cairo_paint(cr_);
    cairo_pattern_destroy(pat);
}

void GraphicsContext::beginTransparencyLayer() {
    save();
    // Drawing now goes to a temporary surface, so overlapping shapes blend among themselves first
    // and are then faded as one. Each call needs its matching endTransparencyLayer().
    cairo_push_group(cr_);
}

void GraphicsContext::endTransparencyLayer(double alpha) {
    // Popping the group returns to the state from before it was pushed, so the layer is painted
    // with the operator and clip in force when it began.
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    restore();
}

struct ImageRenderer::Impl {
    SurfacePtr surface;
    cairo_t* cr = nullptr;
    std::unique_ptr<GraphicsContext> ctx;
    ~Impl() {
        // The GraphicsContext uses cr, so it goes first; the surface, a member, is released last.
        ctx.reset();
        if (cr) cairo_destroy(cr);
    }
};

ImageRenderer::ImageRenderer(Size points, double scale, bool opaque)
    : impl_(std::make_unique<Impl>()), size_(points), scale_(scale > 0 ? scale : 1) {
    // The small subtraction absorbs rounding error: a product of 100.0000001 gives 100 pixels
    // instead of 101. A real fraction still rounds up, and an empty size yields a 1 x 1 surface,
    // so drawing always has a target.
    int w = std::max(1, static_cast<int>(std::ceil(points.width * scale_ - 1e-6)));
    int h = std::max(1, static_cast<int>(std::ceil(points.height * scale_ - 1e-6)));
    if (points.width <= 0 || points.height <= 0) w = h = 1;
    impl_->surface = wrap(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h));
    impl_->cr = cairo_create(impl_->surface.get());
    if (opaque) {
        cairo_set_source_rgb(impl_->cr, 0, 0, 0);
        cairo_paint(impl_->cr);
    }
    // Callers draw in points from here on, and the matrix turns them into pixels.
    cairo_scale(impl_->cr, scale_, scale_);
    impl_->ctx = std::make_unique<GraphicsContext>(impl_->cr);
}

ImageRenderer::~ImageRenderer() = default;

GraphicsContext& ImageRenderer::context() { return *impl_->ctx; }

Image ImageRenderer::image() const { return imageFromSurface(impl_->surface.get(), scale_); }

}  // namespace platform
