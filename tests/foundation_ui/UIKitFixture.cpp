/*
 * Sets up the window, delegate and virtual clock that the UI tests run on, and releases them
 * before the base's own teardown. setScreen() resizes the window, so it needs SetUp() to have run.
 */
#include "UIKitFixture.h"

#include "foundation/JJScreenControl.h"
#include "platform/Device.h"
#include "platform/ui/Picture.h"

void UIKitFixture::SetUp() {
    TestHome::SetUp();
    platform::Picture::clearCache();
    platform::RunLoop::main().setVirtualTime(true);
    appDelegate = std::make_shared<Delegate>();
    window = std::make_shared<platform::Window>();
    window->setRootViewController(std::make_shared<platform::ViewController>());
    appDelegate->mainWindow = window;
    platform::Application::shared().setDelegate(appDelegate);
    window->makeKeyAndVisible();
}

void UIKitFixture::TearDown() {
    window.reset();
    appDelegate.reset();
    TestHome::TearDown();
}

void UIKitFixture::advance(double seconds) {
    platform::RunLoop::main().advance(
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
}

void UIKitFixture::setScreen(double width, double height, double scale) {
    platform::Screen::set({width, height}, scale);
    // Dropped after the new size is set, so that the next use reads the new screen and not the old
    // one.
    JJScreenControl::resetShared();
    window->setFrame(platform::Rect(0, 0, width, height));
}
