/*
 * Draws a tree of layers into a cairo bitmap, and turns single views or the whole screen into
 * images. drawTree places one layer and decides whether it needs a group; drawBody paints it and
 * goes back to drawTree for its sublayers. composeTransition and applyMask each take the open
 * group and leave another open in its place, so drawTree's one push still matches its one pop.
 * Views are drawn afresh here, while screen frames go through ScreenCompositor, which calls back
 * into Painter and drawStatusBar.
 */
#include "platform/ui/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Data.h"
#include "platform/Device.h"
#include "platform/Locale.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoSupport.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RenderInternal.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

using namespace cairo_support;
using render_internal::Painter;

namespace {

// Multiplies onto the current matrix instead of replacing it, so nested layers add up; callers
// save and restore around it.
void setMatrix(cairo_t* cr, const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
}

void roundedPath(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    GraphicsContext g(cr);
    g.addRoundedRect(r, radius);
}

SurfacePtr newSurface(Size points, double scale) {
    // The small subtraction keeps rounding noise from adding a pixel: 100 points at 1.1 give
    // 110.00000000000001, which would round up to 111. An empty size still gets one pixel.
    int w = std::max(1, static_cast<int>(std::ceil(points.width * scale - 1e-6)));
    int h = std::max(1, static_cast<int>(std::ceil(points.height * scale - 1e-6)));
    return wrap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

}  // namespace

namespace render_internal {

void Painter::drawTree(const Layer& layer, bool isRoot) {
    if (skip && (*skip)(layer)) return;
    LayerState st = layer.presentation(time);
    // The compositor's walk drops layers by the same test, so change both together: a layer drawn
    // here but unknown there would never have its pixels marked as changed.
    if (!isRoot && (st.hidden || st.opacity <= 0.001)) return;
    cairo_save(cr);
    if (!isRoot) setMatrix(cr, st.toSuperlayer());
    else cairo_translate(cr, -st.bounds.x(), -st.bounds.y());
    std::vector<Layer::ActiveTransition> trans;
    if (transitions) trans = layer.activeTransitions(time);
    double opacity = isRoot ? 1.0 : st.opacity;
    // A faded layer is composed as one picture, or its overlapping parts would show through each
    // other. Masks and transitions need the group too, since their steps begin by popping it.
    bool group = opacity < 1 || layer.mask() || !trans.empty();
    if (group) cairo_push_group(cr);
    drawBody(layer, st);
    // Runs before the mask, so the mask cuts the old picture as well as the new one.
    if (!trans.empty()) composeTransition(st, trans.back());
    if (layer.mask()) applyMask(layer);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
    cairo_restore(cr);
}

void Painter::drawBody(const Layer& layer, const LayerState& st) {
    Rect b = st.bounds;
    cairo_save(cr);
    if (st.backgroundColor && st.backgroundColor->alpha > 0) {
        const Color& c = *st.backgroundColor;
        roundedPath(cr, b, st.cornerRadius);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_fill(cr);
    }
    if (layer.masksToBounds()) {
        roundedPath(cr, b, st.cornerRadius);
        cairo_clip(cr);
    }
    if (layer.contents() || dynamic_cast<const GradientLayer*>(&layer) || typeid(layer) != typeid(Layer)) {
        ctx.save();
        // drawContent gets a space that starts at the bounds' corner, unlike the view's draw
        // below, which works in bounds coordinates.
        ctx.translate(b.x(), b.y());
        layer.drawContent(ctx, st);
        ctx.restore();
    }
    if (View* v = layer.ownerView(); v && v->drawsContent()) {
        ctx.save();
        if (v->clipsDrawingToBounds()) ctx.clipToRect(b);
        bool offscreen = v->drawsOffscreen();
        // In a group of its own, the view starts on clear pixels, and what it erases is not taken
        // from the layers beneath.
        if (offscreen) cairo_push_group(cr);
        v->draw(ctx, b);
        if (offscreen) {
            cairo_pop_group_to_source(cr);
            cairo_paint(cr);
        }
        ctx.restore();
    }
    forEachSublayerInOrder(layer, [&](const Layer& s) { drawTree(s, false); });
    cairo_restore(cr);
    // Comes after the restore, so the border lies over the sublayers and the bounds clip does not
    // cut it. The line is centred on its path: width 2 and radius 8 give a path 1 point in with
    // radius 7, whose outer edge meets the bounds.
    if (st.borderWidth > 0 && st.borderColor.alpha > 0) {
        double w = st.borderWidth;
        Rect r = b.insetBy(w / 2, w / 2);
        roundedPath(cr, r, std::max(0.0, st.cornerRadius - w / 2));
        cairo_set_source_rgba(cr, st.borderColor.red, st.borderColor.green, st.borderColor.blue, st.borderColor.alpha);
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }
}

// Needs the layer's finished group on top of the stack and leaves the masked result as an open
// group. The mask is placed in the masked layer's points; a hidden mask draws nothing, so the
// layer vanishes.
void Painter::applyMask(const Layer& layer) {
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_push_group(cr);
    Painter maskPainter{cr, ctx, time, false};
    maskPainter.drawTree(*layer.mask(), false);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_push_group(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(content);
}

void Painter::composeTransition(const LayerState& st, const Layer::ActiveTransition& t) {
    cairo_pattern_t* fresh = cairo_pop_group(cr);
    // The old picture must be a cairo image surface, as snapshotLayer makes.
    auto* old = static_cast<cairo_surface_t*>(const_cast<void*>(t.before.get()));
    Rect b = st.bounds;
    double p = std::clamp(t.progress, 0.0, 1.0);
    double w = b.width(), h = b.height();
    // Where the new picture starts, relative to its final place. For a push from the right at
    // width 320 and progress 0.25, the old one is drawn at -80 and the new one at 240.
    double dx = 0, dy = 0;
    const std::string& sub = t.transition->subtype;
    if (sub == "fromLeft") dx = -w;
    else if (sub == "fromTop") dy = -h;
    else if (sub == "fromBottom") dy = h;
    else dx = w;  // from the right by default
    const std::string& type = t.transition->type;
    auto paintOld = [&](double ox, double oy, double alpha) {
        cairo_save(cr);
        cairo_translate(cr, b.x() + ox, b.y() + oy);
        // Brings the snapshot's pixels back to points: 200 pixels for 100 points scale by 0.5.
        cairo_scale(cr, t.beforeSize.width / cairo_image_surface_get_width(old),
                    t.beforeSize.height / cairo_image_surface_get_height(old));
        cairo_set_source_surface(cr, old, 0, 0);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    };
    auto paintNew = [&](double ox, double oy, double alpha) {
        cairo_save(cr);
        cairo_translate(cr, ox, oy);
        cairo_set_source(cr, fresh);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    };
    cairo_push_group(cr);
    if (type == "push") {
        paintOld(-dx * p, -dy * p, 1);
        paintNew(dx * (1 - p), dy * (1 - p), 1);
    } else if (type == "moveIn") {
        paintOld(0, 0, 1);
        paintNew(dx * (1 - p), dy * (1 - p), 1);
    } else if (type == "reveal") {
        // The new picture goes down first, because here the old one slides away on top of it.
        paintNew(0, 0, 1);
        paintOld(-dx * p, -dy * p, 1);
    } else {
        paintOld(0, 0, 1 - p);
        paintNew(0, 0, p);
    }
    cairo_pattern_destroy(fresh);
}


std::string statusBarText() {
    // Formatting a time costs more than a frame has to spare: once a minute is enough.
    thread_local long long shownMinute = -1;
    thread_local std::string shown;
    SystemTime now = WallClock::now();
    long long minute = std::chrono::duration_cast<std::chrono::minutes>(now.time_since_epoch()).count();
    if (minute != shownMinute) {
        shown = DateFormatter("HH:mm").format(now);
        shownMinute = minute;
    }
    return shown;
}

// The compositor redraws this strip only when the text, style, hidden flag or width changes, and
// counts on it staying within the top 20 points. Anything else drawn here must also go into its
// key there.
void drawStatusBar(cairo_t* cr, double width) {
    Application& app = Application::shared();
    if (app.isStatusBarHidden()) return;
    Color c = app.statusBarStyle() == StatusBarStyle::LightContent ? Color::whiteColor() : Color::blackColor();
    GraphicsContext g(cr);
    TextStyle st;
    st.font = Font::boldSystemFont(12);
    st.color = c;
    st.alignment = TextAlignment::Center;
    g.drawText(statusBarText(), st, Rect(0, 0, width, 20), true);
    // A battery outline at the right.
    g.setStrokeColor(c);
    g.setFillColor(c);
    g.setLineWidth(1);
    // Half-point positions put the 1-point line on whole points: at width 320 the left edge is
    // centred on 287.5 and covers 287 to 288.
    g.strokeRect(Rect(width - 32.5, 6.5, 22, 9));
    g.fillRect(Rect(width - 10, 9, 2, 4));
    g.fillRect(Rect(width - 31, 8, 19, 6));
}


std::shared_ptr<const void> snapshotLayer(const Layer& layer, Size& size) {
    LayerState st = layer.model();
    size = st.bounds.size;
    double scale = Screen::scale() > 0 ? Screen::scale() : 1;
    SurfacePtr surf = newSurface(size, scale);
    cairo_t* cr = cairo_create(surf.get());
    cairo_scale(cr, scale, scale);
    {
        GraphicsContext ctx(cr);
        Painter p{cr, ctx, mediaTime(), false};
        cairo_translate(cr, -st.bounds.x(), -st.bounds.y());
        // drawBody leaves out the layer's own opacity, transform and mask. drawTree applies those
        // to the composed transition, so having them in the snapshot would apply them twice.
        p.drawBody(layer, layer.presentation());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surf.get());
    return surf;
}

}  // namespace render_internal

void Renderer::renderLayer(GraphicsContext& ctx, const Layer& layer) {
    cairo_t* cr = ctx.native();
    cairo_save(cr);
    Painter p{cr, ctx, mediaTime(), true};
    // As the root, the layer is drawn even if it is hidden or faded out.
    p.drawTree(layer, true);
    cairo_restore(cr);
}

Image Renderer::renderView(View& view, double scale) {
    if (scale <= 0) scale = Screen::scale() > 0 ? Screen::scale() : 1;
    // Layout starts from the window where there is one, since ancestors can change this view's
    // size; the bounds are read only afterwards.
    if (Window* w = view.window())
        w->layoutIfNeeded();
    else
        view.layoutIfNeeded();
    Size size = view.bounds().size;
    SurfacePtr surf = newSurface(size, scale);
    cairo_t* cr = cairo_create(surf.get());
    cairo_scale(cr, scale, scale);
    {
        GraphicsContext ctx(cr);
        renderLayer(ctx, view.layer());
    }
    cairo_destroy(cr);
    return imageFromSurface(surf.get(), scale);
}

Image Renderer::renderScreen(double scale) {
    ScreenFrame frame = composeScreen(scale);
    return frame.image ? *frame.image : Image();
}

// The kept frame belongs to the calling thread, because current() is thread-local.
ScreenFrame Renderer::composeScreen(double scale) { return ScreenCompositor::current().compose(scale); }

Image Renderer::renderScreenFromScratch(double scale) {
    // A new compositor has no valid frame, so it marks the whole screen as damage, and the
    // thread's kept frame is left alone.
    ScreenCompositor fresh;
    ScreenFrame frame = fresh.compose(scale);
    return frame.image ? *frame.image : Image();
}

bool Renderer::writePNG(const Image& image, const std::string& path) {
    Data png = image.pngData();
    // An image that encodes to no bytes returns false before the file is touched.
    return !png.empty() && writeFileAtomically(path, png);
}

}  // namespace platform
