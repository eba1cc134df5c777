/*
 * Uploads packed RGB pictures into a single texture, created by the first setFrame, and binds it
 * to unit 0 for drawing. The sampler location must be resolved from the linked program before
 * prepareRender uses it.
 */
#include "media/OpenGLRenderer_RGB.h"

#include <GLES2/gl2.h>

#include "platform/gl/GLHelpers.h"

OpenGLRenderer_RGB::~OpenGLRenderer_RGB() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
}

const char* OpenGLRenderer_RGB::fragmentShader() const {
    return "varying highp vec2 v_texcoord; uniform sampler2D s_texture; void main() { gl_FragColor = "
           "texture2D(s_texture, v_texcoord); }";
}

void OpenGLRenderer_RGB::resolveUniforms(unsigned program) {
    uniformSampler_ = glGetUniformLocation(program, "s_texture");
}

void OpenGLRenderer_RGB::setFrame(std::int64_t width, std::int64_t height, const std::uint8_t* rgb) {
    // Rows are tightly packed; GL's default alignment of 4 would expect a 5-pixel row of 15 bytes
    // to take 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGB,
                 GL_UNSIGNED_BYTE, rgb);
    platform::gl::setTextureSampling(GL_LINEAR);
}

bool OpenGLRenderer_RGB::prepareRender() {
    if (texture_ == 0) return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // This sets the sampler of the program in use, so the caller's program must be current by now.
    glUniform1i(uniformSampler_, 0);
    return true;
}
