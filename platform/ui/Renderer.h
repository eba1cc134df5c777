#pragma once
#include <string>

#include "platform/Image.h"
#include "platform/ui/ScreenCompositor.h"

namespace platform {

class GraphicsContext;
class Layer;
class View;

// Draws view trees into bitmaps with cairo: what a view or the whole screen shows now
// (animations at their current place on the run loop's clock), at a scale.
class Renderer {
public:
    // The view's bounds with everything under it, laid out first. Scale 0: the screen's.
    static Image renderView(View& view, double scale = 0);
    // The screen: every visible window by level, and the status bar. Scale 0: the screen's.
    // Drawn from the frame before where that is kept (see ScreenCompositor).
    static Image renderScreen(double scale = 0);
    // The same, shared, with the parts that changed since the frame before (hosts that
    // update only those parts of their window).
    static ScreenFrame composeScreen(double scale = 0);
    // The screen drawn whole, from scratch, keeping nothing (tests compare it with the kept frame).
    static Image renderScreenFromScratch(double scale = 0);
    // Draws a layer and its sublayers into a context, in the layer's own points.
    static void renderLayer(GraphicsContext& ctx, const Layer& layer);

    static bool writePNG(const Image& image, const std::string& path);
    static bool screenshot(View& view, const std::string& path) { return writePNG(renderView(view), path); }
    static bool screenshotScreen(const std::string& path) { return writePNG(renderScreen(), path); }
};

}  // namespace platform
