/*
 * Gives views an off-screen picture to draw into and reads it back as an image. allocate sets the
 * size and must succeed before readPixels returns pixels; it can be called again to resize,
 * reusing the same GL names. Size and completeness are set together, so an incomplete framebuffer
 * reports 0 x 0. No destructor frees the GL objects.
 */
#include "platform/gl/GLFramebuffer.h"

#include <GLES2/gl2.h>

#include "platform/gl/GLHelpers.h"

#include <cstring>
#include <vector>

namespace platform {

bool GLFramebuffer::allocate(int width, int height) {
    complete_ = false;
    width_ = 0;
    height_ = 0;
    if (framebuffer_ == 0) glGenFramebuffers(1, &framebuffer_);
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const bool fits = width > 0 && height > 0 && width <= maxSize && height <= maxSize;
    // A texture rather than a renderbuffer: 8-bit RGBA renderbuffers are an extension in
    // OpenGL ES 2.0, 8-bit RGBA textures are not.
    glBindTexture(GL_TEXTURE_2D, texture_);
    gl::setTextureSampling(GL_NEAREST);
    // A size that does not fit still reaches this call as 0 x 0, which drops the old storage:
    // after 100 x 100, allocate(0, 50) leaves an empty texture and returns false.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fits ? width : 0, fits ? height : 0, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Leaves no 2D texture bound on the active unit; a caller that had one there must bind it
    // again.
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (!fits) return false;
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete_) {
        width_ = width;
        height_ = height;
    }
    return complete_;
}

void GLFramebuffer::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }

Image GLFramebuffer::readPixels() const {
    if (!complete_) return Image();
    bind();
    Image image(width_, height_);
    const std::size_t stride = image.stride();
    // Makes GL write rows without padding. An alignment of 8 would stretch a row 3 pixels wide
    // from 12 to 16 bytes and break the stride used below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.bytes());
    // GL's row 0 is the bottom row of the picture: turn the rows over in place.
    std::vector<std::uint8_t> row(stride);
    // With 5 rows, 0 and 4 then 1 and 3 are swapped, and row 2 stays.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = image.bytes() + stride * static_cast<std::size_t>(top);
        std::uint8_t* b = image.bytes() + stride * static_cast<std::size_t>(bottom);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return image;
}

void GLFramebuffer::release() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    // Zeroed names let allocate start afresh and make a second release harmless.
    framebuffer_ = 0;
    texture_ = 0;
    width_ = 0;
    height_ = 0;
    complete_ = false;
}

}  // namespace platform
