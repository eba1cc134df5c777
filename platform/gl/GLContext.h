#pragma once
#include <memory>
#include <string>

#include "platform/Error.h"

namespace platform {

// An OpenGL ES 2.0 context of its own, on the process's headless EGL display: Mesa's
// surfaceless platform when it is there, otherwise the default display with a small pbuffer.
// It needs no window system, so tests and CI render for real; drawing goes into framebuffer
// objects (GLFramebuffer) and is read back.
//
// Threads: a context is current on at most one thread at a time. A thread makes it current
// for a piece of work and releases it afterwards (Current does both), so that another thread
// can take it next; making it current while another thread holds it fails.
class GLContext {
public:
    // A new context, not current anywhere; nothing and an error when EGL gives none.
    static std::unique_ptr<GLContext> create(Error* error = nullptr);
    // Releases the context (first from the calling thread, when it is current there).
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on the calling thread; false when EGL refuses (for example
    // because another thread holds it).
    bool makeCurrent();
    // Leaves the calling thread without a current context, when this one is current there.
    void releaseCurrent();
    // Whether this context is the calling thread's current one.
    bool isCurrent() const;

    // Makes the context current for a scope; at the end of the scope the thread gets back the
    // context it had before (none, usually).
    class Current {
    public:
        explicit Current(GLContext& context);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;
        explicit operator bool() const { return ok_; }

    private:
        GLContext& context_;
        bool ok_ = false;
        void* previous_[4] = {};  // display, draw and read surfaces, context
    };

    // The process's orderly end, once no other thread draws: the display ends, and with it the
    // driver's threads; contexts made afterwards fail. Main thread.
    static void terminateDisplay();

    // What renders: GL_RENDERER and GL_VERSION of a context ("llvmpipe ..."), for logs and
    // benchmarks; empty when no context can be made.
    static std::string rendererDescription();

private:
    struct Impl;
    explicit GLContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
