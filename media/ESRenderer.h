#pragma once
#include <cstdint>
#include <memory>

namespace platform {
class Image;
}

// What the render view needs of its renderer. Every operation is called under the view's
// drawing lock; the renderer makes its own GL context current for the call and releases it
// afterwards, so the calls may come from any thread (the present thread draws, the main
// thread goes to the background and returns).
class ESRenderer {
public:
    virtual ~ESRenderer() = default;

    // Draws one packed I420 picture of the data size into the framebuffer and presents it: the
    // answer is the frame read back (straight RGBA, first row at the top), or null when nothing
    // was drawn (a null buffer, no drawable storage yet, a program that does not validate).
    virtual std::shared_ptr<const platform::Image> render(const std::uint8_t* yuv) = 0;
    // The layer's drawable size in pixels; the storage follows it at the next frame. Answers
    // whether the size was taken.
    virtual bool resizeFromLayer(int pixelWidth, int pixelHeight) = 0;
    // The picture size of the buffers `render` will get; another size re-creates the textures
    // at the next frame.
    virtual void setDataSize(int width, int height) = 0;
    virtual void getDataSize(int& width, int& height) const = 0;
    // Background: the vertex and index buffers are dropped; foreground: made again.
    virtual void moving2Foreground() = 0;
    virtual void moving2Background() = 0;
    // Finishes all GL work.
    virtual void didMoving2Background() = 0;
    // Turns the picture by quarter turns counter-clockwise (0 to 3).
    virtual void setDirection(int direction) = 0;
};
