#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "media/ESRenderer.h"

namespace platform {
class GLContext;
class GLFramebuffer;
}  // namespace platform

// Draws packed I420 pictures with OpenGL ES 2.0: three luminance textures (Y, Cb, Cr), a
// fragment shader with a fixed BT.601 video-range matrix, and one quad over the whole
// framebuffer, which has the layer's drawable size. The first row of the picture is drawn at
// the top. Textures are re-made only when the picture size changes, otherwise refreshed in
// place; planes are uploaded with an unpack alignment of 1, so any width draws correctly.
//
// Not thread-safe: the render view serialises every call under its drawing lock.
class ES2Renderer : public ESRenderer {
public:
    // A renderer with its own context and linked program, or null when either cannot be made.
    static std::unique_ptr<ES2Renderer> init();
    ~ES2Renderer() override;
    ES2Renderer(const ES2Renderer&) = delete;
    ES2Renderer& operator=(const ES2Renderer&) = delete;

    std::shared_ptr<const platform::Image> render(const std::uint8_t* yuv) override;
    // Draws a picture of its own size: the data size becomes that size first, so a change of
    // resolution never makes the renderer read past the buffer.
    std::shared_ptr<const platform::Image> render(const std::uint8_t* yuv, int width, int height);
    // Draws a picture from three planes of its own size, each with its line size in bytes (at
    // least the plane's width), as a decoder hands them on: no packed copy is made.
    std::shared_ptr<const platform::Image> render(const std::uint8_t* const planes[3], const int linesizes[3],
                                                  int width, int height);
    bool resizeFromLayer(int pixelWidth, int pixelHeight) override;
    void setDataSize(int width, int height) override;
    void getDataSize(int& width, int& height) const override;
    void moving2Foreground() override;
    void moving2Background() override;
    void didMoving2Background() override;
    void setDirection(int direction) override;

    // For tests and benchmarks: how often the textures were made, whether the last drawn frame
    // waited for the GPU to finish (the first frame of a size does), and the framebuffer's size.
    int textureLoads() const { return textureLoads_; }
    bool lastFrameFinished() const { return lastFrameFinished_; }
    int backingWidth() const { return backingWidth_; }
    int backingHeight() const { return backingHeight_; }
    int direction() const { return m_nDirection_; }
    bool hasVertexBuffers() const { return vertexBuffer_ != 0 && indexBuffer_ != 0; }

    // The picture size until one is set.
    static constexpr int kDefaultDataWidth = 640;
    static constexpr int kDefaultDataHeight = 360;

private:
    ES2Renderer();
    bool loadShaders();
    bool loadColorMatrix();
    bool loadTextures(int width, int height);
    void deallocTexture();
    std::shared_ptr<const platform::Image> renderPlanes(const std::uint8_t* const planes[3], const int linesizes[3]);
    void createVertexBuffers();
    void deleteVertexBuffers();
    // Makes or drops the vertex and index buffers with the context current, then finishes.
    void replaceVertexBuffers(bool make);

    std::unique_ptr<platform::GLContext> context_;
    std::unique_ptr<platform::GLFramebuffer> framebuffer_;
    int backingWidth_ = 0, backingHeight_ = 0;
    unsigned vertexBuffer_ = 0, indexBuffer_ = 0;
    unsigned program_ = 0;
    unsigned yTextureID_ = 0, uTextureID_ = 0, vTextureID_ = 0;
    bool m_bTextureValid_ = false;
    int dataWidth_ = kDefaultDataWidth, dataHeight_ = kDefaultDataHeight;
    bool m_bDimensionApplied_ = false;
    std::array<int, 4> uniforms_{};    // yTexture, uTexture, vTexture, colorMatrix
    std::array<int, 2> attributes_{};  // position, inTexcoord
    std::array<float, 20> m_vertices_{};
    bool m_bDirectionApplied_ = false;
    int m_nDirection_ = 0;
    int layerWidth_ = 0, layerHeight_ = 0;  // the layer's drawable size in pixels
    bool m_bResizeFromLayerApplied_ = false;
    int textureLoads_ = 0;
    bool unpackRowLength_ = false;  // GL skips row padding itself (GL_EXT_unpack_subimage)
    bool lastFrameFinished_ = false;
};
