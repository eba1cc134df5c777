/*
 * Compiles shaders, links and validates programs, sets texture parameters and turns error codes
 * into text. The compile, link and validate paths share one pattern: run the GL step, query its
 * status, then copy the information log through readLog whether or not the step succeeded. Nothing
 * is kept between calls.
 */
#include "platform/gl/GLHelpers.h"

#include <vector>

namespace platform::gl {

namespace {

template <class GetLength, class GetLog>
void readLog(GLuint object, std::string* log, GetLength getLength, GetLog getLog) {
    if (!log) return;
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in this length, so 1 means an empty log just as 0 does.
    // Clearing keeps an older text out of the caller's string.
    if (length <= 1) {
        log->clear();
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(length));
    GLsizei written = 0;
    getLog(object, length, &written, text.data());
    // `written` leaves out the terminator: the log "abc" gives a length of 4 and 3 written.
    log->assign(text.data(), static_cast<std::size_t>(written));
}

}  // namespace

GLuint compileShader(GLenum type, const char* source, std::string* log) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        if (log) *log = "no shader object";
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Read before the failed shader is deleted below, because the log belongs to the object.
    readLog(shader, log, glGetShaderiv, glGetShaderInfoLog);
    if (status != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

namespace {

bool programStatus(GLuint program, GLenum status, std::string* log) {
    GLint value = GL_FALSE;
    glGetProgramiv(program, status, &value);
    readLog(program, log, glGetProgramiv, glGetProgramInfoLog);
    return value == GL_TRUE;
}

}  // namespace

bool linkProgram(GLuint program, std::string* log) {
    glLinkProgram(program);
    return programStatus(program, GL_LINK_STATUS, log);
}

bool validateProgram(GLuint program, std::string* log) {
    glValidateProgram(program);
    return programStatus(program, GL_VALIDATE_STATUS, log);
}

void setTextureSampling(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // OpenGL ES 2 needs clamped wrapping, and a filter without mipmaps, to sample textures whose
    // sides are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

const char* errorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR: return "GL_NO_ERROR";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "GL error";
    }
}

}  // namespace platform::gl
