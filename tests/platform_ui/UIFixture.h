#pragma once
#include <chrono>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestHome.h"

// A fresh home, a fresh application and the main loop on virtual time; a window on a
// 375 x 667 screen at scale 2 is at hand.
class UIFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the virtual clock on by seconds.
    void advance(double seconds);
    // A visible key window with the controller as root.
    std::shared_ptr<platform::Window> showWindow(std::shared_ptr<platform::ViewController> root = nullptr);

    std::shared_ptr<platform::Window> window;
};
