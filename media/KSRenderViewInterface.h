#pragma once
#include <cstdint>

class KSVideoFrameRGB;

// What the player and the decoder's present thread need of the view the picture is drawn
// into. The OpenGL ES render view (EAGLView and its subclass KSVideoRenderView) implements
// it; tests use simple implementations that count or keep what they are given.
//
// Threads: the view is made on the main thread. The player sizes it on the thread that runs
// `play` and again on the present thread when the picture size changes mid-stream; the present
// thread draws every frame. The main thread forbids and allows drawing when the app goes to the
// background and returns. An implementation serialises all of these with its own drawing lock:
// a draw never overlaps a resize or a background step, and a forbidden view draws nothing.
class KSRenderViewInterface {
public:
    virtual ~KSRenderViewInterface() = default;

    // The picture size (pixels) of the buffers `drawView` will get. Negative sizes are ignored;
    // the current size again changes nothing; another size makes the next draw re-create
    // whatever depends on it (textures).
    virtual void setDataSize(int width, int height) = 0;
    virtual void getDataSize(int& width, int& height) const = 0;

    // The layer's contents scale (the player sets 2.0); the drawing storage follows it on the next draw.
    virtual void setLayerScale(float scale) = 0;

    // Draws one packed I420 picture of the data size (layout in KSVideoFrameYUV.h), synchronously
    // on the calling thread under the drawing lock. A null buffer, or a view whose drawing is
    // forbidden, draws nothing. The buffer is only read, and only during the call.
    virtual void drawView(const std::uint8_t* yuv) = 0;
    // Draws one packed I420 picture of its own size: the data size becomes that size first, so
    // a change of resolution mid-stream never makes the view read past the buffer. Views that
    // can do both under one hold of their drawing lock override it.
    virtual void drawPicture(const std::uint8_t* yuv, int width, int height) {
        int w = 0, h = 0;
        getDataSize(w, h);
        if (w != width || h != height) setDataSize(width, height);
        drawView(yuv);
    }

    // Draws one planar 4:2:0 picture of its own size straight from the decoder's planes (each with
    // its line size in bytes), so the player never packs a copy. The planes are only read, and
    // only during the call. Views that upload planes directly override it; the default packs
    // them into a buffer kept per thread (reused while the size holds) and draws that.
    virtual void drawPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width, int height);

    // Draws an RGB picture under the drawing lock. The player does not draw RGB frames (the live
    // stream is always YUV); the default draws nothing.
    virtual void drawRGBFrame(const KSVideoFrameRGB& frame) { (void)frame; }

    // Whether frames handed to the view are drawn (false while the app is in the background).
    virtual bool isDrawing() const = 0;
};
