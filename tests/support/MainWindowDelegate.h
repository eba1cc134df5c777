#pragma once
// Header only: for the test binaries that show screens in a window.
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace testing_support {

// The application delegate of UI tests: it keeps the window the test shows as the app's main one.
struct MainWindowDelegate : platform::ApplicationDelegate {
    std::shared_ptr<platform::Window> mainWindow;
    std::shared_ptr<platform::Window> window() const override { return mainWindow; }
};

}  // namespace testing_support
