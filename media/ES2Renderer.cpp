/*
 * Turns I420 pictures into RGBA images with OpenGL ES 2.0. init() makes the context, program and
 * quad; the setters for picture size, layer size and direction just store values and clear an
 * "applied" flag, so they need no current context. The render overloads check their input and meet
 * in renderPlanes, which makes the context current, applies what is pending, uploads the three
 * planes, draws the quad and reads the framebuffer back. A step that fails there leaves its flag
 * cleared, so the next frame tries again. Calls must not overlap, since they share the context and
 * these flags.
 */
#include "media/ES2Renderer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstring>

#include <string>

#include "media/KSVideoFrameYUV.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFramebuffer.h"
#include "platform/gl/GLHelpers.h"

namespace {

// Both enums are indices into uniforms_ and attributes_; loadShaders fills the slots and the
// drawing code reads them.
enum { UNIFORM_Y, UNIFORM_U, UNIFORM_V, UNIFORM_COLOR_MATRIX };
enum { ATTRIBUTE_POSITION, ATTRIBUTE_TEXCOORD };

// The quad: x, y, z, u, v per vertex. v = 0 is the first row of the picture, at the top.
constexpr std::array<float, 20> kQuad = {
    -1, 1,  0, 0, 0,  //
    1,  1,  0, 1, 0,  //
    1,  -1, 0, 1, 1,  //
    -1, -1, 0, 0, 1,  //
};
// Drawn as a fan, the four indices give the triangles 0-1-2 and 0-2-3, which together cover the
// quad.
constexpr GLushort kIndices[4] = {0, 1, 2, 3};
// Five floats of 4 bytes make 20 bytes per vertex; the texture coordinate starts after three of
// them, at byte 12.
constexpr GLsizei kStride = 5 * sizeof(float);

const char* const kVertexShader = R"(
attribute vec4 position;
attribute vec2 inTexcoord;
varying vec2 outTexcoord;
void main() {
    gl_Position = position;
    outTexcoord = inTexcoord;
}
)";

// The offsets move video-range black and neutral chroma to about zero before the matrix is
// applied. For Y = 235 and neutral chroma, 235/255 - 0.0625 is about 0.859, and times 1.164 that
// is about 1.0, white; Y = 16 comes out at about 0, black.
const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 outTexcoord;
uniform sampler2D yTexture;
uniform sampler2D uTexture;
uniform sampler2D vTexture;
uniform mat4 colorMatrix;
void main() {
    vec4 yuv = vec4(texture2D(yTexture, outTexcoord).r - 0.0625,
                    texture2D(uTexture, outTexcoord).r - 0.500,
                    texture2D(vTexture, outTexcoord).r - 0.500,
                    0.0);
    gl_FragColor = colorMatrix * yuv;
}
)";

// BT.601 video range, column by column: R = 1.164 Y' + 1.597 V', G = 1.164 Y' - 0.392 U' -
// 0.813 V', B = 1.164 Y' + 2.018 U'; alpha 0 (the layer is opaque).
constexpr GLfloat kColorMatrix[16] = {
    1.164f, 1.164f,  1.164f, 0,  //
    0,      -0.392f, 2.018f, 0,  //
    1.597f, -0.813f, 0,      0,  //
    0,      0,       0,      0,  //
};

// Uploads one plane whose rows lie `stride` bytes apart. Rows without padding go in one call;
// padded rows go in one call where GL can skip the padding (unpack row length), else row by row.
void uploadPlane(GLenum unit, GLuint texture, int width, int height, const std::uint8_t* pixels, int stride,
                 bool rowLength) {
    // The binding made here also serves the draw: units 0, 1 and 2 are the ones the sampler
    // uniforms point to, so the textures must stay bound until glDrawElements.
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (stride == width) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    } else if (rowLength && stride > width) {
        // The row length counts pixels, which equals bytes here because a luminance pixel is one
        // byte. A plane 638 wide with a stride of 640 skips 2 bytes after each row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, stride);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
        // The row length is context state. Left set, it would make the next upload of an unpadded
        // plane step through its rows with the wrong stride.
        glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, 0);
    } else {
        for (int y = 0; y < height; ++y) {
            // Row y starts at y * stride, so with a stride of 640 row 2 starts at byte 1280. The
            // cast comes before the product, which keeps a large plane from overflowing int where
            // pointers are 64 bits wide.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                            pixels + static_cast<std::ptrdiff_t>(y) * stride);
        }
    }
}

}  // namespace

// Makes no GL calls itself, because no context is current yet; init() does the GL set-up
// afterwards.
ES2Renderer::ES2Renderer() : framebuffer_(std::make_unique<platform::GLFramebuffer>()), m_vertices_(kQuad) {}

std::unique_ptr<ES2Renderer> ES2Renderer::init() {
    platform::Error error;
    auto context = platform::GLContext::create(&error);
    if (!context) {
        platform::Log::write("render: " + error.description);
        return nullptr;
    }
    std::unique_ptr<ES2Renderer> renderer(new ES2Renderer());
    renderer->context_ = std::move(context);
    // Declared after the renderer, so on a failed return it is destroyed first, and the renderer's
    // destructor then makes the context current for its own clean-up.
    platform::GLContext::Current current(*renderer->context_);
    if (!current || !renderer->loadShaders()) return nullptr;
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // glGetString can answer null, which counts as the extension being absent; uploads then go row
    // by row for padded planes.
    renderer->unpackRowLength_ = extensions && std::strstr(extensions, "GL_EXT_unpack_subimage");
    return renderer;
}

ES2Renderer::~ES2Renderer() {
    if (!context_) return;
    platform::GLContext::Current current(*context_);
    if (!current) return;  // the context goes with its objects
    framebuffer_->release();
    deleteVertexBuffers();
    deallocTexture();
    if (program_ != 0) glDeleteProgram(program_);
    program_ = 0;
}

bool ES2Renderer::loadShaders() {
    std::string log;
    // Each step runs only if the one before gave a non-zero id, so after a failure the rest is
    // skipped and the clean-up below deletes just what was made.
    GLuint vertex = platform::gl::compileShader(GL_VERTEX_SHADER, kVertexShader, &log);
    GLuint fragment = vertex ? platform::gl::compileShader(GL_FRAGMENT_SHADER, kFragmentShader, &log) : 0;
    GLuint program = fragment ? glCreateProgram() : 0;
    bool linked = false;
    if (program) {
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        linked = platform::gl::linkProgram(program, &log);
    }
    // The shader objects are not needed once the program is linked (or failed to link).
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (!linked) {
        if (program) glDeleteProgram(program);
        platform::Log::write("render: shaders not made: " + log);
        return false;
    }
    program_ = program;
    // glUniform calls act on the program in use, so it has to be selected before the samplers and
    // the matrix are set.
    glUseProgram(program_);
    uniforms_[UNIFORM_Y] = glGetUniformLocation(program_, "yTexture");
    uniforms_[UNIFORM_U] = glGetUniformLocation(program_, "uTexture");
    uniforms_[UNIFORM_V] = glGetUniformLocation(program_, "vTexture");
    uniforms_[UNIFORM_COLOR_MATRIX] = glGetUniformLocation(program_, "colorMatrix");
    attributes_[ATTRIBUTE_POSITION] = glGetAttribLocation(program_, "position");
    attributes_[ATTRIBUTE_TEXCOORD] = glGetAttribLocation(program_, "inTexcoord");
    // These numbers must match the texture units renderPlanes uploads to: Y on 0, U on 1, V on 2.
    // The program keeps uniform values, so setting them once is enough.
    glUniform1i(uniforms_[UNIFORM_Y], 0);
    glUniform1i(uniforms_[UNIFORM_U], 1);
    glUniform1i(uniforms_[UNIFORM_V], 2);
    loadColorMatrix();
    createVertexBuffers();
    glUseProgram(0);
    return true;
}

bool ES2Renderer::loadColorMatrix() {
    // OpenGL ES 2.0 accepts only GL_FALSE for transpose, which is why kColorMatrix is laid out by
    // columns.
    glUniformMatrix4fv(uniforms_[UNIFORM_COLOR_MATRIX], 1, GL_FALSE, kColorMatrix);
    return true;
}

void ES2Renderer::createVertexBuffers() {
    // Dropping existing buffers first lets this be called repeatedly, as on a second return to the
    // foreground, without leaking ids.
    deleteVertexBuffers();
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * m_vertices_.size(), m_vertices_.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The buffer was just filled from m_vertices_, which already holds the current turn, so no
    // further upload is due.
    m_bDirectionApplied_ = true;
}

void ES2Renderer::deleteVertexBuffers() {
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
    // Zero marks a buffer as dropped: renderPlanes skips the frame while either id is zero.
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
}

bool ES2Renderer::loadTextures(int width, int height) {
    // Existing textures are not replaced; the caller has to run deallocTexture first, or the new
    // size is refused.
    if (m_bTextureValid_) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A size GL cannot hold is refused before any texture is made. m_bDimensionApplied_ stays
    // false, so later frames draw nothing until a usable size is set.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return false;
    GLuint textures[3] = {0, 0, 0};
    glGenTextures(3, textures);
    const int sizes[3][2] = {{width, height},
                             {static_cast<int>(KSVideoFrameYUV::chromaWidth(width)),
                              static_cast<int>(KSVideoFrameYUV::chromaHeight(height))},
                             {static_cast<int>(KSVideoFrameYUV::chromaWidth(width)),
                              static_cast<int>(KSVideoFrameYUV::chromaHeight(height))}};
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // A null pointer reserves storage without filling it; the picture arrives later through
        // glTexSubImage2D in uploadPlane.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     nullptr);
        platform::gl::setTextureSampling(GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    yTextureID_ = textures[0];
    uTextureID_ = textures[1];
    vTextureID_ = textures[2];
    m_bTextureValid_ = true;
    m_bDimensionApplied_ = true;
    ++textureLoads_;
    return true;
}

void ES2Renderer::deallocTexture() {
    GLuint textures[3] = {yTextureID_, uTextureID_, vTextureID_};
    if (m_bTextureValid_) glDeleteTextures(3, textures);
    yTextureID_ = uTextureID_ = vTextureID_ = 0;
    m_bTextureValid_ = false;
}

void ES2Renderer::setDataSize(int width, int height) {
    // An unchanged size keeps the textures. Going from 640x360 to 1280x720 clears the flag, and
    // the next frame remakes them once.
    if (width == dataWidth_ && height == dataHeight_) return;
    dataWidth_ = width;
    dataHeight_ = height;
    m_bDimensionApplied_ = false;
}

void ES2Renderer::getDataSize(int& width, int& height) const {
    width = dataWidth_;
    height = dataHeight_;
}

bool ES2Renderer::resizeFromLayer(int pixelWidth, int pixelHeight) {
    layerWidth_ = pixelWidth;
    layerHeight_ = pixelHeight;
    m_bResizeFromLayerApplied_ = false;
    return true;
}

std::shared_ptr<const platform::Image> ES2Renderer::render(const std::uint8_t* yuv, int width, int height) {
    // Zero passes this check and is stored, but the call below then answers null.
    if (width < 0 || height < 0) return nullptr;
    setDataSize(width, height);
    return render(yuv);
}

std::shared_ptr<const platform::Image> ES2Renderer::render(const std::uint8_t* d) {
    // A packed buffer carries no length, so it must hold a whole picture of the current data size;
    // until a size is set, that is the 640x360 default.
    if (!d || dataWidth_ <= 0 || dataHeight_ <= 0) return nullptr;
    const int w = dataWidth_, h = dataHeight_;
    const int cw = static_cast<int>(KSVideoFrameYUV::chromaWidth(w));
    // The three planes lie one after another in the packed buffer. Their line sizes equal their
    // widths, so uploadPlane takes its single-call path for each.
    const std::uint8_t* const planes[3] = {d, d + KSVideoFrameYUV::cbOffset(w, h), d + KSVideoFrameYUV::crOffset(w, h)};
    const int linesizes[3] = {w, cw, cw};
    return renderPlanes(planes, linesizes);
}

std::shared_ptr<const platform::Image> ES2Renderer::render(const std::uint8_t* const planes[3],
                                                           const int linesizes[3], int width, int height) {
    if (width <= 0 || height <= 0 || !planes[0] || !planes[1] || !planes[2]) return nullptr;
    for (int i = 0; i < 3; ++i) {
        // A line shorter than its plane's width would make the upload read beyond the row. The
        // check comes before setDataSize, so a refused picture leaves the stored size alone.
        if (linesizes[i] < (i == 0 ? width : KSVideoFrameYUV::chromaWidth(width))) return nullptr;
    }
    setDataSize(width, height);
    return renderPlanes(planes, linesizes);
}

std::shared_ptr<const platform::Image> ES2Renderer::renderPlanes(const std::uint8_t* const planes[3],
                                                                 const int linesizes[3]) {
    platform::GLContext::Current current(*context_);
    if (!current) return nullptr;

    if (!m_bResizeFromLayerApplied_) {
        // No drawable size yet (or one GL cannot hold): skip the frame, try with the next.
        if (!framebuffer_->allocate(layerWidth_, layerHeight_)) return nullptr;
        backingWidth_ = framebuffer_->width();
        backingHeight_ = framebuffer_->height();
        m_bResizeFromLayerApplied_ = true;
    }
    if (vertexBuffer_ == 0 || indexBuffer_ == 0) return nullptr;  // dropped in the background

    framebuffer_->bind();
    glViewport(0, 0, backingWidth_, backingHeight_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // The buffer is refilled only after a turn, and it must already be bound, since glBufferData
    // writes to the bound one.
    if (!m_bDirectionApplied_) {
        glBufferData(GL_ARRAY_BUFFER, sizeof(float) * m_vertices_.size(), m_vertices_.data(), GL_STATIC_DRAW);
        m_bDirectionApplied_ = true;
    }
    const auto position = static_cast<GLuint>(attributes_[ATTRIBUTE_POSITION]);
    const auto texcoord = static_cast<GLuint>(attributes_[ATTRIBUTE_TEXCOORD]);
    // With a buffer bound to GL_ARRAY_BUFFER the last argument is a byte offset into it, so null
    // means the start of the vertex, not a missing pointer.
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(texcoord);

    bool sizeChanged = false;
    // Comes before the uploads, because loadTextures ends by unbinding the active unit's texture;
    // uploadPlane then binds all three afresh.
    if (!m_bDimensionApplied_) {
        deallocTexture();
        if (!loadTextures(dataWidth_, dataHeight_)) {
            glUseProgram(0);
            return nullptr;
        }
        sizeChanged = true;
    }

    // An alignment of 1 reads rows right for every width and line size.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int w = dataWidth_, h = dataHeight_;
    const int cw = static_cast<int>(KSVideoFrameYUV::chromaWidth(w));
    const int ch = static_cast<int>(KSVideoFrameYUV::chromaHeight(h));
    uploadPlane(GL_TEXTURE2, vTextureID_, cw, ch, planes[2], linesizes[2], unpackRowLength_);
    uploadPlane(GL_TEXTURE1, uTextureID_, cw, ch, planes[1], linesizes[1], unpackRowLength_);
    uploadPlane(GL_TEXTURE0, yTextureID_, w, h, planes[0], linesizes[0], unpackRowLength_);

    std::string log;
    // Validation judges the program against the current GL state, so it runs after the textures
    // are bound to their units.
    if (!platform::gl::validateProgram(program_, &log)) {
        platform::Log::write("render: program does not validate: " + log);
        glUseProgram(0);
        return nullptr;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(position);
    glDisableVertexAttribArray(texcoord);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    // Only the first frame of a new size waits for the GPU; the read-back below waits anyway
    // for the pixels it needs.
    if (sizeChanged) {
        glFinish();
    } else {
        glFlush();
    }
    lastFrameFinished_ = sizeChanged;

    // Present: the frame read back, opaque as the layer is.
    auto frame = std::make_shared<platform::Image>(framebuffer_->readPixels());
    std::uint8_t* p = frame->bytes();
    // Widened before multiplying, so that the pixel count is not computed in int.
    const std::size_t pixels = static_cast<std::size_t>(frame->pixelWidth()) * frame->pixelHeight();
    // The clear and the shader both leave alpha at 0, so without this the image would be fully
    // transparent. Alpha is the fourth byte of a pixel: for i = 2 it is byte 11.
    for (std::size_t i = 0; i < pixels; ++i) p[i * 4 + 3] = 255;
    return frame;
}

void ES2Renderer::setDirection(int direction) {
    if (direction < 0 || direction > 3 || direction == m_nDirection_) return;
    // Each vertex keeps its place and takes the texture coordinate of the vertex `direction`
    // places further round the quad.
    for (int i = 0; i < 4; ++i) {
        // With direction 1 the top-left vertex takes the coordinate of the top-right one, so the
        // picture turns a quarter counter-clockwise; vertex 3 wraps round to 0. Reading from kQuad
        // rather than m_vertices_ makes turns absolute: 1 followed by 2 gives a half turn, not
        // three quarters.
        const int from = (direction + i) % 4;
        m_vertices_[static_cast<std::size_t>(i * 5 + 3)] = kQuad[static_cast<std::size_t>(from * 5 + 3)];
        m_vertices_[static_cast<std::size_t>(i * 5 + 4)] = kQuad[static_cast<std::size_t>(from * 5 + 4)];
    }
    m_nDirection_ = direction;
    // The upload waits for the next frame or the next createVertexBuffers call, where the context
    // is current.
    m_bDirectionApplied_ = false;
}

void ES2Renderer::moving2Background() { replaceVertexBuffers(false); }

// The quad as it is now turned (upright unless a direction was set).
void ES2Renderer::moving2Foreground() { replaceVertexBuffers(true); }

void ES2Renderer::replaceVertexBuffers(bool make) {
    platform::GLContext::Current current(*context_);
    // If the context cannot be made current, the buffers and their ids stay as they were.
    if (!current) return;
    glUseProgram(program_);
    if (make) {
        createVertexBuffers();
    } else {
        deleteVertexBuffers();
    }
    glUseProgram(0);
    // Waits until GL has carried out the change, so it is complete when the caller goes on.
    glFinish();
}

void ES2Renderer::didMoving2Background() {
    platform::GLContext::Current current(*context_);
    // Keeps the buffers and textures and just blocks until earlier GL commands are done.
    if (current) glFinish();
}
