#pragma once
#include <array>

#include "media/OpenGLRenderer.h"

// Uploads 4:2:0 pictures into three luminance textures sampled as "s_texture_y", "s_texture_u"
// and "s_texture_v", converted with a full-range matrix in its fragment shader.
class OpenGLRenderer_YUV : public OpenGLRenderer {
public:
    ~OpenGLRenderer_YUV() override;  // deletes the textures (the context must be current)
    bool isValid() const override { return textures_[0] != 0; }
    const char* fragmentShader() const override;
    void resolveUniforms(unsigned program) override;
    void setFrame(std::int64_t, std::int64_t, const std::uint8_t*) override {}
    void setFrame(std::int64_t width, std::int64_t height, const std::uint8_t* y, const std::uint8_t* u,
                  const std::uint8_t* v) override;
    bool prepareRender() override;

private:
    std::array<int, 3> uniformSamplers_{-1, -1, -1};
    std::array<unsigned, 3> textures_{0, 0, 0};
};
