/*
 * Creates OpenGL ES 2.0 contexts that draw without a window, and moves them between threads. The
 * first use opens one EGL display for the process, and create builds each context on it, with a
 * small pbuffer if EGL cannot do without a surface. Current saves what the thread had, switches to
 * the context and puts the old state back at the end of the scope. terminateDisplay closes the
 * shared display, after which create fails.
 */
#include "platform/gl/GLContext.h"

// No window-system headers: the contexts here never draw to a window.
#define EGL_NO_X11
#define MESA_EGL_NO_X11_HEADERS
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with this macro, Clang through __has_feature. The feature test is
// nested in an #if of its own because a preprocessor without __has_feature could not parse it in
// the same condition.
#define DASHCAM_GL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DASHCAM_GL_TSAN 1
#endif
#endif

namespace platform {

namespace {

#if defined(DASHCAM_GL_TSAN)
// Mesa's software rasteriser hands work to threads of its own, synchronised in ways that
// ThreadSanitizer cannot follow in an uninstrumented driver; under it the rasteriser runs on
// the drawing thread alone (set before main, while nothing else runs).
[[maybe_unused]] const bool kSingleThreadedRasteriser = [] { return setenv("LP_NUM_THREADS", "0", 0) == 0; }();
#endif

constexpr const char* kDomain = "platform.gl";

// Finds name as a whole word in a space-separated list. A plain substring search would take
// "EGL_KHR_image_base" for "EGL_KHR_image"; here the "_" after the match rejects it and the search
// goes on behind it. A null list, as EGL returns for a failed query, contains nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

// The process's EGL display, initialised once and kept until the process's orderly end
// (contexts may be made and released on any thread at any time until then).
struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;  // null: a context without a config
    bool surfaceless = false;    // contexts can be current without any surface
    std::string error;

    static Display& shared() {
        // A function-local static is initialised once even when several threads arrive together. A
        // failed opening is kept as well, so later calls report the same error without trying
        // again.
        static Display d = open();
        return d;
    }

private:
    static Display open() {
        Display d;
        // Client extensions belong to no display, so they can be asked for before one exists. They
        // tell whether the surfaceless platform may be requested.
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLint major = 0, minor = 0;
        if (getPlatformDisplay && hasExtension(client, "EGL_MESA_platform_surfaceless")) {
            d.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d.display != EGL_NO_DISPLAY && !eglInitialize(d.display, &major, &minor)) {
                // Clearing the handle sends a platform that exists but does not initialise to the
                // default display below.
                d.display = EGL_NO_DISPLAY;
            }
        }
        if (d.display == EGL_NO_DISPLAY) {
            d.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (d.display == EGL_NO_DISPLAY || !eglInitialize(d.display, &major, &minor)) {
                d.display = EGL_NO_DISPLAY;
                d.error = "no EGL display (error 0x" + hex(eglGetError()) + ")";
                return d;
            }
        }
        const char* extensions = eglQueryString(d.display, EGL_EXTENSIONS);
        d.surfaceless = hasExtension(extensions, "EGL_KHR_surfaceless_context");
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                     EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed and still find no match, so the count is tested too. Going
        // on without a config takes both extensions: a context made without one, and no pbuffer,
        // which would need a config. So whenever surfaceless is false, config is set.
        if (!eglChooseConfig(d.display, attributes, &d.config, 1, &count) || count < 1) {
            d.config = nullptr;
            if (!d.surfaceless || !hasExtension(extensions, "EGL_KHR_no_config_context")) {
                d.error = "no EGL configuration for OpenGL ES 2.0";
                d.display = EGL_NO_DISPLAY;
            }
        }
        return d;
    }

    // Writes the low 16 bits as four digits, highest first: 0x3001 gives 3, 0, 0, 1 at shifts 12,
    // 8, 4 and 0.
    static std::string hex(EGLint value) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (int shift = 12; shift >= 0; shift -= 4) s += digits[(value >> shift) & 0xf];
        return s;
    }
};

}  // namespace

// Keeps the EGL types out of the header. It has no destructor that frees them: ~GLContext does
// that, and create has to do it on its own failure path.
struct GLContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // a 1 x 1 pbuffer where contexts need a surface
};

std::unique_ptr<GLContext> GLContext::create(Error* error) {
    const Display& d = Display::shared();
    auto fail = [&](const std::string& text) -> std::unique_ptr<GLContext> {
        if (error) *error = Error{kDomain, 1, text};
        return nullptr;
    };
    if (d.display == EGL_NO_DISPLAY) return fail(d.error);
    // The bound API is per thread; contexts are always made for OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL has no OpenGL ES");
    auto impl = std::make_unique<Impl>();
    impl->display = d.display;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // EGL_NO_CONTEXT as the share context means that textures and framebuffers made in one context
    // cannot be used in another.
    impl->context = eglCreateContext(d.display, d.config ? d.config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                     contextAttributes);
    if (impl->context == EGL_NO_CONTEXT) return fail("no OpenGL ES 2.0 context");
    if (!d.surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        impl->surface = eglCreatePbufferSurface(d.display, d.config, pbufferAttributes);
        if (impl->surface == EGL_NO_SURFACE) {
            // No GLContext owns the new context yet, so returning without this call would leak it.
            eglDestroyContext(d.display, impl->context);
            return fail("no pbuffer surface for the OpenGL ES context");
        }
    }
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<GLContext>(new GLContext(std::move(impl)));
}

namespace {

// Ending the display unloads the driver; what it allocated for the process's life would then
// be held by nothing (a leak report in sanitized builds). The driver stays loaded instead.
void keepDriversLoaded() {
    // Visits the loaded libraries; returning 0 continues with the next. RTLD_NOLOAD loads nothing
    // new, and RTLD_NODELETE marks a library already in memory so that later closes do not unmap
    // it.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
                dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

// The order matters: drivers are pinned while still loaded, and the thread lets go of its context
// before the display ends. If nothing has used EGL yet, shared() opens the display here first. A
// second call finds no display and returns.
void GLContext::terminateDisplay() {
    Display& d = Display::shared();
    if (d.display == EGL_NO_DISPLAY) return;
    keepDriversLoaded();
    eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(d.display);
    eglReleaseThread();
    d.display = EGL_NO_DISPLAY;
    d.error = "the EGL display has ended with the process";
}

GLContext::GLContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GLContext::~GLContext() {
    // EGL puts off destroying a context while it is current, so the calling thread gives it up
    // first.
    releaseCurrent();
    if (impl_->surface != EGL_NO_SURFACE) eglDestroySurface(impl_->display, impl_->surface);
    eglDestroyContext(impl_->display, impl_->context);
}

bool GLContext::makeCurrent() {
    // Skips a needless switch when nested code asks for the context it already has.
    if (isCurrent()) return true;
    return eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context) == EGL_TRUE;
}

void GLContext::releaseCurrent() {
    // The test leaves another context alone if that is the one current on this thread.
    if (isCurrent()) {
        eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

// EGL keeps the current context per thread, so the answer holds for the caller only. A context
// from create is never EGL_NO_CONTEXT, so a thread with none current gives false.
bool GLContext::isCurrent() const { return eglGetCurrentContext() == impl_->context; }

GLContext::Current::Current(GLContext& context) : context_(context) {
    // The old state must be read before makeCurrent replaces it. The surfaces are saved along with
    // the context because eglMakeCurrent needs them all to restore it.
    previous_[0] = eglGetCurrentDisplay();
    previous_[1] = eglGetCurrentSurface(EGL_DRAW);
    previous_[2] = eglGetCurrentSurface(EGL_READ);
    previous_[3] = eglGetCurrentContext();
    ok_ = context_.makeCurrent();
}

GLContext::Current::~Current() {
    // After a failed switch the thread still has its old context. If this same context was current
    // before, an outer scope is using it, and releasing it here would take it away from that
    // scope.
    if (!ok_ || previous_[3] == context_.impl_->context) return;
    if (previous_[3] != EGL_NO_CONTEXT) {
        eglMakeCurrent(previous_[0], previous_[1], previous_[2], previous_[3]);
    } else {
        context_.releaseCurrent();
    }
}

std::string GLContext::rendererDescription() {
    auto context = create();
    if (!context) return {};
    // Declared after context, so it is destroyed first and the context is released before it is
    // deleted. glGetString needs a current context, and its strings belong to GL, so they are
    // copied.
    Current current(*context);
    if (!current) return {};
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    return text(GL_RENDERER) + ", " + text(GL_VERSION);
}

}  // namespace platform
