#pragma once
#include "platform/Image.h"

namespace platform {

// A framebuffer object with one 8-bit RGBA colour attachment of a given size in pixels: the
// target that views draw into instead of a window. Every operation needs the context that
// made it to be current on the calling thread; `release` (with that context current) deletes
// its GL objects, and so does the end of the context itself.
class GLFramebuffer {
public:
    GLFramebuffer() = default;
    GLFramebuffer(const GLFramebuffer&) = delete;
    GLFramebuffer& operator=(const GLFramebuffer&) = delete;

    // Gives the colour attachment w x h pixels (its contents undefined), making the objects on
    // first use, and leaves the framebuffer bound. Answers whether the framebuffer is complete
    // (false for an empty or too large size, which keeps no storage).
    bool allocate(int width, int height);
    bool isComplete() const { return complete_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Binds the framebuffer as the target of drawing.
    void bind() const;
    // What the framebuffer holds, as straight RGBA with its first row at the top (GL counts
    // rows from the bottom); an empty image when it is not complete.
    Image readPixels() const;
    // Deletes the GL objects.
    void release();

    // GL names, for callers that attach or sample them.
    unsigned framebufferName() const { return framebuffer_; }
    unsigned colorTextureName() const { return texture_; }

private:
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool complete_ = false;
};

}  // namespace platform
