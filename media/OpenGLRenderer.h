#pragma once
#include <cstdint>

// A texture uploader for a shader program of its caller: it supplies the fragment shader (its
// varying is "v_texcoord"), finds its samplers in the linked program, uploads a picture into
// its textures and binds them before a draw. Every operation needs a current GL context.
// Nothing in the app draws with these; they stand beside ES2Renderer.
class OpenGLRenderer {
public:
    virtual ~OpenGLRenderer() = default;
    // Whether the textures exist.
    virtual bool isValid() const = 0;
    virtual const char* fragmentShader() const = 0;
    virtual void resolveUniforms(unsigned program) = 0;
    // Packed RGB rows (3 bytes a pixel, no padding).
    virtual void setFrame(std::int64_t width, std::int64_t height, const std::uint8_t* rgb) = 0;
    // Separate Y, Cb and Cr planes of a 4:2:0 picture (chroma (w/2) x (h/2)).
    virtual void setFrame(std::int64_t width, std::int64_t height, const std::uint8_t* y, const std::uint8_t* u,
                          const std::uint8_t* v) = 0;
    // Binds the textures to their units and samplers; false without textures.
    virtual bool prepareRender() = 0;
};
