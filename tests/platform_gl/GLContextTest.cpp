#include "platform/gl/GLContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

using platform::GLContext;

namespace {

std::unique_ptr<GLContext> makeContext() {
    platform::Error error;
    auto context = GLContext::create(&error);
    EXPECT_TRUE(context) << "no OpenGL ES context: " << error.description;
    return context;
}

bool makeCurrentOnOtherThread(GLContext& context) {
    return std::async(std::launch::async, [&] {
               const bool ok = context.makeCurrent();
               context.releaseCurrent();
               return ok;
           }).get();
}

}  // namespace

TEST(GLContextTest, RendersHeadlessWithOpenGLES2) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->isCurrent());
    {
        GLContext::Current current(*context);
        ASSERT_TRUE(current);
        EXPECT_TRUE(context->isCurrent());
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(std::string(version).rfind("OpenGL ES", 0), 0u) << version;
    }
    EXPECT_FALSE(context->isCurrent());
    EXPECT_NE(GLContext::rendererDescription(), "");
}

TEST(GLContextTest, IsCurrentOnOneThreadAtATime) {
    auto context = makeContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->makeCurrent());
    EXPECT_FALSE(makeCurrentOnOtherThread(*context)) << "EGL let two threads hold one context";
    context->releaseCurrent();
    EXPECT_FALSE(context->isCurrent());
    EXPECT_TRUE(makeCurrentOnOtherThread(*context));
    // The other thread released it again, so this one can take it back.
    EXPECT_TRUE(context->makeCurrent());
    context->releaseCurrent();
}

TEST(GLContextTest, ContextsAreIndependent) {
    auto a = makeContext();
    auto b = makeContext();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->makeCurrent());
    EXPECT_TRUE(a->isCurrent());
    // Making another context current on the same thread replaces the first.
    ASSERT_TRUE(b->makeCurrent());
    EXPECT_FALSE(a->isCurrent());
    EXPECT_TRUE(b->isCurrent());
    // Releasing a context that is not current leaves the current one alone.
    a->releaseCurrent();
    EXPECT_TRUE(b->isCurrent());
    b.reset();  // releases it from this thread on the way out
    EXPECT_FALSE(a->isCurrent());
    // A scope on another context gives the thread its own context back at the end.
    ASSERT_TRUE(a->makeCurrent());
    auto c = makeContext();
    ASSERT_TRUE(c);
    {
        GLContext::Current scope(*c);
        ASSERT_TRUE(scope);
        EXPECT_TRUE(c->isCurrent());
    }
    EXPECT_TRUE(a->isCurrent());
    a->releaseCurrent();
}
