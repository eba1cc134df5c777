/*
 * Uploads small pictures through the RGB and YUV uploaders, draws them off screen and compares the
 * pixels read back. An uploader supplies its fragment shader, texture upload and uniforms, while
 * drawWith adds the vertex shader, program, target and quad. The order is fixed: setFrame first,
 * then link, use the program, resolve uniforms, prepare and draw. The fixture makes a context
 * current beforehand, because GL calls act on the current context.
 */
#include "media/OpenGLRenderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "media/OpenGLRenderer_RGB.h"
#include "media/OpenGLRenderer_YUV.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFramebuffer.h"
#include "platform/gl/GLHelpers.h"

using platform::Image;

namespace {

// Draws one full-view quad with an uploader's fragment shader into a framebuffer of w x h.
Image drawWith(OpenGLRenderer& uploader, int w, int h) {
    const char* vertex =
        "attribute vec4 position; attribute vec2 texcoord; varying highp vec2 v_texcoord;"
        "void main() { gl_Position = position; v_texcoord = texcoord; }";
    GLuint vs = platform::gl::compileShader(GL_VERTEX_SHADER, vertex);
    GLuint fs = platform::gl::compileShader(GL_FRAGMENT_SHADER, uploader.fragmentShader());
    EXPECT_NE(vs, 0u);
    EXPECT_NE(fs, 0u);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Locations bound this way take effect at the next link, so both calls come before
    // linkProgram; the vertex arrays below rely on 0 and 1.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texcoord");
    EXPECT_TRUE(platform::gl::linkProgram(program));
    platform::GLFramebuffer target;
    EXPECT_TRUE(target.allocate(w, h));
    glViewport(0, 0, w, h);
    glUseProgram(program);
    // Uniform locations exist only once the program is linked, and uniform values go to the
    // program in use, hence this place after glUseProgram.
    uploader.resolveUniforms(program);
    EXPECT_TRUE(uploader.prepareRender());
    // Each vertex is x, y, u, v: 4 floats, 16 bytes. The pointers refer to this array directly,
    // with no buffer object, so it must live until glDrawArrays. The top edge (y = 1) takes v = 0,
    // the first row of the picture.
    const float quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, quad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, quad + 2);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // The pixels are copied out before the framebuffer is released.
    Image image = target.readPixels();
    target.release();
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return image;
}

class OpenGLRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = platform::GLContext::create();
        ASSERT_TRUE(context_);
        ASSERT_TRUE(context_->makeCurrent());
    }
    std::unique_ptr<platform::GLContext> context_;
};

}  // namespace

TEST_F(OpenGLRendererTest, RgbUploadsRowsOfAnyWidth) {
    OpenGLRenderer_RGB rgb;
    // Without a frame there is nothing to bind, and prepareRender says so instead of drawing.
    EXPECT_FALSE(rgb.isValid());
    EXPECT_FALSE(rgb.prepareRender());
    // 3 x 2 pixels: rows of 9 bytes, which an alignment of 4 would misread.
    const std::uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255,  //
                                   255, 255, 255, 0, 0, 0, 255, 255, 0};
    rgb.setFrame(3, 2, pixels);
    ASSERT_TRUE(rgb.isValid());
    Image image = drawWith(rgb, 3, 2);
    EXPECT_EQ(image.pixel(0, 0), (Image::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(image.pixel(2, 0), (Image::RGBA{0, 0, 255, 255}));
    EXPECT_EQ(image.pixel(0, 1), (Image::RGBA{255, 255, 255, 255}));
    EXPECT_EQ(image.pixel(2, 1), (Image::RGBA{255, 255, 0, 255}));
}

TEST_F(OpenGLRendererTest, YuvConvertsFullRangePlanes) {
    OpenGLRenderer_YUV yuv;
    EXPECT_FALSE(yuv.prepareRender());
    // The left half is full luma and the right half zero. Chroma is halved both ways, so 4 x 2
    // luma needs 2 x 1 samples, and 128 stands for no colour. The checks allow one step for
    // rounding.
    const std::uint8_t y[] = {255, 255, 0, 0, 255, 255, 0, 0};  // 4 x 2
    const std::uint8_t neutral[] = {128, 128};                   // 2 x 1
    yuv.setFrame(4, 2, y, neutral, neutral);
    ASSERT_TRUE(yuv.isValid());
    Image image = drawWith(yuv, 4, 2);
    EXPECT_GE(image.pixel(0, 0).g, 254);
    EXPECT_LE(image.pixel(3, 1).g, 1);
    EXPECT_EQ(image.pixel(3, 1).a, 255);
}
