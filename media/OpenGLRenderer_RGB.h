#pragma once
#include "media/OpenGLRenderer.h"

// Uploads packed RGB pictures into one texture sampled as "s_texture".
class OpenGLRenderer_RGB : public OpenGLRenderer {
public:
    ~OpenGLRenderer_RGB() override;  // deletes the texture (the context must be current)
    bool isValid() const override { return texture_ != 0; }
    const char* fragmentShader() const override;
    void resolveUniforms(unsigned program) override;
    void setFrame(std::int64_t width, std::int64_t height, const std::uint8_t* rgb) override;
    void setFrame(std::int64_t, std::int64_t, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) override {}
    bool prepareRender() override;

private:
    int uniformSampler_ = -1;
    unsigned texture_ = 0;
};
