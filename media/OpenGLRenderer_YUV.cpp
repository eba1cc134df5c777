/*
 * Uploads the Y, Cb and Cr planes into one luminance texture each and leaves the conversion to RGB
 * to the fragment shader. The textures are created together by the first setFrame, so the first
 * name stands for all three. Sampler locations come from resolveUniforms, and prepareRender ties
 * sampler, unit and texture together by the same index.
 */
#include "media/OpenGLRenderer_YUV.h"

#include <GLES2/gl2.h>

#include "platform/gl/GLHelpers.h"

OpenGLRenderer_YUV::~OpenGLRenderer_YUV() {
    if (textures_[0] != 0) glDeleteTextures(3, textures_.data());
}

const char* OpenGLRenderer_YUV::fragmentShader() const {
    // Chroma is centred on zero by taking off 0.5, so samples of 0.5 leave a grey of value y. With
    // y 0.5, u 0.5 and v 0.7, red becomes about 0.78 and green about 0.36.
    return "varying highp vec2 v_texcoord; uniform sampler2D s_texture_y; uniform sampler2D s_texture_u; uniform "
           "sampler2D s_texture_v; void main() { highp float y = texture2D(s_texture_y, v_texcoord).r; highp float "
           "u = texture2D(s_texture_u, v_texcoord).r - 0.5; highp float v = texture2D(s_texture_v, v_texcoord).r - "
           "0.5; highp float r = y + 1.402 * v; highp float g = y - 0.344 * u - 0.714 * v; highp float b = y + "
           "1.772 * u; gl_FragColor = vec4(r,g,b,1.0); }";
}

void OpenGLRenderer_YUV::resolveUniforms(unsigned program) {
    uniformSamplers_[0] = glGetUniformLocation(program, "s_texture_y");
    uniformSamplers_[1] = glGetUniformLocation(program, "s_texture_u");
    uniformSamplers_[2] = glGetUniformLocation(program, "s_texture_v");
}

void OpenGLRenderer_YUV::setFrame(std::int64_t width, std::int64_t height, const std::uint8_t* y,
                                  const std::uint8_t* u, const std::uint8_t* v) {
    // Chroma rows are often not a multiple of 4 bytes: a width of 322 gives rows of 161, which the
    // default alignment would read as 164.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (textures_[0] == 0) glGenTextures(3, textures_.data());
    const std::uint8_t* planes[3] = {y, u, v};
    for (int i = 0; i < 3; ++i) {
        const auto w = static_cast<GLsizei>(i == 0 ? width : width / 2);
        const auto h = static_cast<GLsizei>(i == 0 ? height : height / 2);
        glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(i)]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
        platform::gl::setTextureSampling(GL_LINEAR);
    }
}

bool OpenGLRenderer_YUV::prepareRender() {
    if (textures_[0] == 0) return false;
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(i)]);
        // Without this the samplers would keep their initial value 0 and all read the Y texture.
        // The program must be in use.
        glUniform1i(uniformSamplers_[static_cast<std::size_t>(i)], i);
    }
    return true;
}
