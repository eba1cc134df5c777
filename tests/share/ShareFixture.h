#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Picture.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

// For sharing: a fresh home, application and share sheet, the main loop on virtual time, a
// window on a 375 x 667 screen with a plain root screen, every share app installed and the
// kits registered with the app's identifiers, English first.
class ShareFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    void advance(double seconds);
    // The last journal line of a service's event (null when there is none).
    static nlohmann::json last(const std::string& service, const std::string& event);
    static std::size_t count(const std::string& service, const std::string& event);
    // The app's log file as lines.
    static std::vector<std::string> logLines();
    // A plain picture of a colour.
    static platform::PicturePtr picture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Saves a screenshot of the screen into the test output.
    static void screenshot(const std::string& name);

    std::shared_ptr<testing_support::MainWindowDelegate> delegate;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
};
