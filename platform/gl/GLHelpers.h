#pragma once
#include <GLES2/gl2.h>

#include <string>

namespace platform::gl {

// Small helpers around shader objects, programs and textures. Each needs a current context;
// the text of the compiler's or linker's information log goes to `log` when one is given.

// A compiled shader of the type (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER), or 0 when it does not
// compile (the shader object is then deleted).
GLuint compileShader(GLenum type, const char* source, std::string* log = nullptr);
// Links a program whose shaders are attached; answers the link status.
bool linkProgram(GLuint program, std::string* log = nullptr);
// Validates a program against the current state; answers the validate status.
bool validateProgram(GLuint program, std::string* log = nullptr);

// Sets the bound 2D texture's filters (GL_LINEAR, GL_NEAREST) and clamps it to its edges.
void setTextureSampling(GLint filter);

// The name of a GL error code ("GL_INVALID_VALUE"), for log lines.
const char* errorName(GLenum error);

}  // namespace platform::gl
