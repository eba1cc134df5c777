/*
 * Gives each test an empty picture cache and a main loop on virtual time, and lets go of the
 * fixture's window before the home is torn down.
 */
#include "UIFixture.h"

#include "platform/ui/Picture.h"

void UIFixture::SetUp() {
    TestHome::SetUp();
    platform::Picture::clearCache();
    platform::RunLoop::main().setVirtualTime(true);
}

void UIFixture::TearDown() {
    window.reset();
    TestHome::TearDown();
}

void UIFixture::advance(double seconds) {
    platform::RunLoop::main().advance(
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
}

std::shared_ptr<platform::Window> UIFixture::showWindow(std::shared_ptr<platform::ViewController> root) {
    window = std::make_shared<platform::Window>();
    // A null root leaves the window without a controller.
    if (root) window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    return window;
}
