#pragma once
#include <memory>
#include <string>

#include "platform/Device.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

namespace platform {
class View;
}

// For the live view's panels: a fresh home and application, the main loop on virtual time,
// and a visible main window on a 375 x 667 screen whose root view the views go into.
class LiveViewsFixture : public testing_support::TestHome {
protected:
    using Delegate = testing_support::MainWindowDelegate;

    void SetUp() override;
    void TearDown() override;
    void advance(double seconds);
    // Changes the screen (and the window) to a size in points.
    void setScreen(double width, double height);
    // Puts a view into the window's root view.
    void show(const std::shared_ptr<platform::View>& view);

    // Where the tests leave their pictures: DASHCAM_TEST_OUTPUT, else test-output/app in the build folder.
    static std::string outputDir();
    // Renders the view, writes it as PNG under outputDir() and reads the file back.
    platform::Image screenshot(platform::View& view, const std::string& name);
    // How many pixels of the picture are close to a colour (within 12 in each channel).
    static int countColour(const platform::Image& image, const platform::Rect& pixels, int r, int g, int b);
    // Whether the picture holds more than a handful of different colours.
    static bool hasDetail(const platform::Image& image);

    std::shared_ptr<Delegate> appDelegate;
    std::shared_ptr<platform::Window> window;
};

// Expects two rectangles to match to a thousandth of a point.
#define EXPECT_RECT_NEAR(actual, ex, ey, ew, eh)           \
    do {                                                    \
        const platform::Rect r_ = (actual);                 \
        EXPECT_NEAR(r_.x(), (ex), 1e-3) << #actual;         \
        EXPECT_NEAR(r_.y(), (ey), 1e-3) << #actual;         \
        EXPECT_NEAR(r_.width(), (ew), 1e-3) << #actual;     \
        EXPECT_NEAR(r_.height(), (eh), 1e-3) << #actual;    \
    } while (0)
