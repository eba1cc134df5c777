#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/KSRenderViewInterface.h"
#include "platform/ui/ExternalImageView.h"

class ES2Renderer;

// The view the stream's picture is drawn into with OpenGL ES 2.0. Its renderer draws each
// packed I420 picture into a framebuffer of the layer's drawable size (the view's size in
// points times the layer scale) and presents the pixels read back from it: the view shows the
// newest of them, stretched over its bounds, in the desktop window and in screenshots.
//
// Threads: the view is made and laid out on the main thread. The present thread draws
// (`drawView`); the player sizes it; the main thread sends the background and foreground
// steps. All of these take the view's drawing lock, so no frame is drawn while the GL buffers
// are being dropped or made again, and a view whose drawing is forbidden (in the background)
// draws nothing and does not touch GL.
class EAGLView : public platform::ExternalImageView, public KSRenderViewInterface {
public:
    // A view with its renderer, or null when no renderer can be made (no OpenGL ES 2.0 context,
    // shaders that do not build).
    static std::shared_ptr<EAGLView> initWithFrame(const platform::Rect& frame);
    // For subclasses and make_shared: check isValid() before use, as initWithFrame does.
    explicit EAGLView(const platform::Rect& frame);
    ~EAGLView() override;  // forbids drawing and releases the renderer
    bool isValid() const;

    // KSRenderViewInterface.
    void setDataSize(int width, int height) override;
    void getDataSize(int& width, int& height) const override;
    void setLayerScale(float scale) override;
    void drawView(const std::uint8_t* yuv) override;
    bool isDrawing() const override;
    // Draws a picture of its own size (the data size follows it), under one hold of the lock.
    void drawPicture(const std::uint8_t* yuv, int width, int height) override;
    // Uploads the decoder's planes as they are (the shader converts to RGB), under one hold of the lock.
    void drawPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width, int height) override;

    // The app went to the background: drawing is forbidden and the GL buffers dropped.
    void moving2Background();
    // The app came back: the GL buffers are made again and drawing is allowed.
    void moving2Foreground();
    // Drawing is forbidden and the renderer finishes all GL work.
    void didMoving2Background();
    // Turns the picture by quarter turns (0 to 3); anything else changes nothing.
    void setDirection(int direction);
    void deallocEAGlview() {}

    float layerScale() const;
    // The framebuffer size the next frame draws into, in pixels.
    void getDrawableSize(int& width, int& height) const;

    // The layer follows the view's size; the storage follows at the next setLayerScale.
    void setFrame(const platform::Rect& frame) override;
    void setBounds(const platform::Rect& bounds) override;

    // For tests: the renderer (under the lock only).
    template <class F>
    void withRenderer(F&& f) {
        std::lock_guard lock(mLock_);
        f(renderer_.get());
    }

private:
    void updateLayerSize();
    void resizeFromLayerLocked();
    void drawLocked(const std::uint8_t* yuv);

    mutable std::mutex mLock_;  // the drawing lock: the renderer, the flag and the layer size
    std::unique_ptr<ES2Renderer> renderer_;
    bool mIsForbidDraw_ = true;
    double layerWidth_ = 0, layerHeight_ = 0;  // points
    float layerScale_ = 1.0f;
};
