#pragma once
#include <chrono>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

// For the UI kit's tests: a fresh home and application, the main loop on virtual time, and
// an application delegate whose main window is shown on a 375 x 667 screen.
class UIKitFixture : public testing_support::TestHome {
protected:
    using Delegate = testing_support::MainWindowDelegate;

    void SetUp() override;
    void TearDown() override;
    void advance(double seconds);
    // Changes the screen size (and the screen class the kit reads from it).
    void setScreen(double width, double height, double scale = 2);

    std::shared_ptr<Delegate> appDelegate;
    std::shared_ptr<platform::Window> window;
};
