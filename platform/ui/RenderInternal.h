#pragma once
// Private to platform_ui: hooks between layers, the renderer and the screen compositor.
#include <cairo.h>

#include <algorithm>
#include <functional>
#include <string>
#include <memory>

#include "platform/Geometry.h"
#include "platform/ui/Layer.h"

namespace platform {
class GraphicsContext;
namespace render_internal {

// What the layer shows now (content and sublayers), for a transition to fade or move away
// from; its size in points is written to `size`.
std::shared_ptr<const void> snapshotLayer(const Layer& layer, Size& size);

// The sublayers in drawing order: by zPosition, else as added.
template <class F>
void forEachSublayerInOrder(const Layer& layer, F&& f) {
    const auto& subs = layer.sublayers();
    bool ordered = std::all_of(subs.begin(), subs.end(), [](auto& s) { return s->zPosition() == 0; });
    if (ordered) {
        for (const auto& s : subs) f(*s);
        return;
    }
    auto sorted = subs;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& c) { return a->zPosition() < c->zPosition(); });
    for (const auto& s : sorted) f(*s);
}

// Draws layer trees with cairo at one time of the layers' clock.
struct Painter {
    cairo_t* cr;
    GraphicsContext& ctx;
    double time;
    bool transitions = true;
    // Layers (with everything under them) to leave out: the compositor's layers that lie
    // outside the part of the screen being drawn again.
    const std::function<bool(const Layer&)>* skip = nullptr;

    void drawTree(const Layer& layer, bool isRoot);
    void drawBody(const Layer& layer, const LayerState& st);
    void applyMask(const Layer& layer);
    void composeTransition(const LayerState& st, const Layer::ActiveTransition& t);
};

// The status bar over the screen's top 20 points, and the text it shows now.
std::string statusBarText();
void drawStatusBar(cairo_t* cr, double width);

}  // namespace render_internal
}  // namespace platform
