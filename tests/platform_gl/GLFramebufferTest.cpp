/*
 * Checks an offscreen framebuffer against a real GL context: which sizes it accepts, how its
 * pixels read back, what a second allocation keeps, and that a small shader program can draw into
 * it. The fixture makes a context current before a test body runs, since GL calls act on the
 * current one. The tests paint with scissored clears or one draw, then compare the picture from
 * readPixels(), whose row 0 is the top although GL counts y from the bottom.
 */
#include "platform/gl/GLFramebuffer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "platform/gl/GLContext.h"
#include "platform/gl/GLHelpers.h"

using platform::GLContext;
using platform::GLFramebuffer;
using platform::Image;

namespace {

class GLFramebufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = GLContext::create();
        ASSERT_TRUE(context_);
        ASSERT_TRUE(context_->makeCurrent());
    }
    void TearDown() override {
        // GL names can only be deleted while their context exists, so the framebuffer goes before
        // the context.
        framebuffer_.release();
        context_.reset();
    }

    std::unique_ptr<GLContext> context_;
    // Declared after context_, so it is also destroyed first when the fixture itself goes.
    GLFramebuffer framebuffer_;
};

// glClear obeys the scissor box but not the viewport, so with the scissor test on this paints just
// that rectangle.
void clearTo(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

TEST_F(GLFramebufferTest, AllocatesOnlyDrawableSizes) {
    struct Case {
        int width, height;
        bool complete;
    } cases[] = {{1, 1, true}, {7, 3, true}, {1280, 720, true}, {0, 0, false},
                 {0, 10, false}, {-4, 4, false}, {1 << 20, 4, false}};
    // One framebuffer object goes through the whole table, so a refused size must also drop what
    // the case before it allocated: after 1280x720, asking for 0x0 has to leave width 0 and an
    // empty picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(framebuffer_.allocate(c.width, c.height), c.complete);
        EXPECT_EQ(framebuffer_.isComplete(), c.complete);
        EXPECT_EQ(framebuffer_.width(), c.complete ? c.width : 0);
        EXPECT_EQ(framebuffer_.readPixels().isEmpty(), !c.complete);
        // Reading the error also clears it, so a failure is charged to the size that caused it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GLFramebufferTest, ReadsBackWithTheFirstRowAtTheTop) {
    ASSERT_TRUE(framebuffer_.allocate(5, 4));  // odd width: rows of 20 bytes
    glViewport(0, 0, 5, 4);
    clearTo(0, 0, 1, 1);
    // GL counts rows from the bottom: rows 2 and 3 are the top half of the picture.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 2, 5, 2);
    clearTo(1, 0, 0, 1);
    glScissor(4, 0, 1, 1);  // the bottom-right pixel
    clearTo(0, 1, 0, 0.5f);
    glDisable(GL_SCISSOR_TEST);

    Image image = framebuffer_.readPixels();
    ASSERT_EQ(image.pixelWidth(), 5);
    ASSERT_EQ(image.pixelHeight(), 4);
    const Image::RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Image row y is GL row 3 - y: the red GL rows 3 and 2 come out as rows 0 and 1.
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(image.pixel(x, 0), red);
        EXPECT_EQ(image.pixel(x, 1), red);
        EXPECT_EQ(image.pixel(x, 2), blue);
    }
    EXPECT_EQ(image.pixel(0, 3), blue);
    const Image::RGBA corner = image.pixel(4, 3);
    // Green stays 255 at half alpha; colour multiplied by alpha would read about 128 here.
    EXPECT_EQ(corner.g, 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(corner.a, 128, 1);  // straight alpha, as written
}

TEST_F(GLFramebufferTest, ReallocatingChangesTheSizeAndKeepsTheNames) {
    ASSERT_TRUE(framebuffer_.allocate(8, 8));
    const unsigned name = framebuffer_.framebufferName();
    EXPECT_NE(name, 0u);
    ASSERT_TRUE(framebuffer_.allocate(3, 2));
    EXPECT_EQ(framebuffer_.framebufferName(), name);
    clearTo(1, 1, 1, 1);
    Image image = framebuffer_.readPixels();
    EXPECT_EQ(image.pixelWidth(), 3);
    EXPECT_EQ(image.pixelHeight(), 2);
    // The last pixel of a 3x2 picture, which shows that the clear covered the new size.
    EXPECT_EQ(image.pixel(2, 1), (Image::RGBA{255, 255, 255, 255}));
    framebuffer_.release();
    EXPECT_EQ(framebuffer_.framebufferName(), 0u);
    EXPECT_TRUE(framebuffer_.readPixels().isEmpty());
}

TEST_F(GLFramebufferTest, ShadersCompileLinkAndDraw) {
    const char* vertex = "attribute vec4 position; void main() { gl_Position = position; }";
    const char* fragment = "precision mediump float; uniform vec4 color; void main() { gl_FragColor = color; }";
    std::string log;
    EXPECT_EQ(platform::gl::compileShader(GL_FRAGMENT_SHADER, "void main() { nonsense; }", &log), 0u);
    EXPECT_FALSE(log.empty());

    GLuint vs = platform::gl::compileShader(GL_VERTEX_SHADER, vertex, &log);
    GLuint fs = platform::gl::compileShader(GL_FRAGMENT_SHADER, fragment, &log);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(fs, 0u);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // A binding takes effect at the next link, so it must come before linkProgram(); the vertex
    // array below relies on location 0.
    glBindAttribLocation(program, 0, "position");
    ASSERT_TRUE(platform::gl::linkProgram(program, &log)) << log;

    ASSERT_TRUE(framebuffer_.allocate(4, 4));
    glViewport(0, 0, 4, 4);
    clearTo(0, 0, 0, 1);
    glUseProgram(program);
    // glUniform4f writes to the program in use, so it has to follow glUseProgram.
    glUniform4f(glGetUniformLocation(program, "color"), 0, 1, 0, 1);
    // A quad over the left half of the view.
    const float quad[] = {-1, -1, 0, -1, 0, 1, -1, 1};
    // With no buffer bound, the last argument is the address of quad itself, which must stay alive
    // until the draw.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    // Validation judges the program against the current GL state, so it comes once the uniform and
    // the array are set.
    EXPECT_TRUE(platform::gl::validateProgram(program, &log)) << log;
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableVertexAttribArray(0);
    Image image = framebuffer_.readPixels();
    // The quad spans x from -1 to 0, which is columns 0 and 1 of 4; column 3 keeps the black of
    // the clear.
    EXPECT_EQ(image.pixel(0, 0), (Image::RGBA{0, 255, 0, 255}));
    EXPECT_EQ(image.pixel(3, 3), (Image::RGBA{0, 0, 0, 255}));
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    EXPECT_STREQ(platform::gl::errorName(glGetError()), "GL_NO_ERROR");
}
