/*
 * Gives the live view tests a window with an application delegate, a virtual clock and helpers for
 * looking at rendered pixels. Views are added with show(), time moves through advance(), and
 * screenshot() hands back an image that countColour() and hasDetail() examine. Screen, network and
 * run loop state is shared by the whole process, so SetUp puts it into a known state before each
 * test.
 */
#include "LiveViewsFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "foundation/JJScreenControl.h"
#include "platform/Data.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"

namespace fs = std::filesystem;

void LiveViewsFixture::SetUp() {
    TestHome::SetUp();
    platform::Picture::clearCache();
    platform::NetworkInterfaces::setCurrentWiFi(std::nullopt);
    platform::RunLoop::main().setVirtualTime(true);
    appDelegate = std::make_shared<Delegate>();
    window = std::make_shared<platform::Window>();
    window->setRootViewController(std::make_shared<platform::ViewController>());
    appDelegate->mainWindow = window;
    platform::Application::shared().setDelegate(appDelegate);
    window->makeKeyAndVisible();
}

void LiveViewsFixture::TearDown() {
    window.reset();
    appDelegate.reset();
    platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
    TestHome::TearDown();
}

// Turns fractional seconds into the run loop's own unit; the cast cuts off anything finer than
// that unit.
void LiveViewsFixture::advance(double seconds) {
    platform::RunLoop::main().advance(
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
}

void LiveViewsFixture::setScreen(double width, double height) {
    platform::Screen::set({width, height}, 2);
    // Comes after the new screen size is set, so that values built afresh from the shared object
    // rest on that size. The window's frame is then set to match.
    JJScreenControl::resetShared();
    window->setFrame(platform::Rect(0, 0, width, height));
}

void LiveViewsFixture::show(const std::shared_ptr<platform::View>& view) {
    window->rootViewController()->view().addSubview(view);
    platform::TestDriver::settle();
}

std::string LiveViewsFixture::outputDir() {
    // An unset or empty variable falls back to the build directory.
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "app";
    // An error here is not reported at once; it shows up when screenshot() cannot write its file.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

// The picture is written as a PNG and decoded again, so the pixels tested are those in the file. A
// failure is recorded and yields an empty image, which lets the test run on.
platform::Image LiveViewsFixture::screenshot(platform::View& view, const std::string& name) {
    const std::string path = (fs::path(outputDir()) / (name + ".png")).string();
    EXPECT_TRUE(platform::Renderer::screenshot(view, path)) << path;
    auto bytes = platform::readFile(path);
    EXPECT_TRUE(bytes) << path;
    auto image = bytes ? platform::Image::decode(*bytes) : std::nullopt;
    EXPECT_TRUE(image) << path;
    return image.value_or(platform::Image());
}

// The rectangle is in pixels, not points, with its right and bottom edges excluded. Each channel
// may differ by 12: a red of 220 accepts 208 to 232.
int LiveViewsFixture::countColour(const platform::Image& image, const platform::Rect& px, int r, int g, int b) {
    int n = 0;
    for (int y = static_cast<int>(px.y()); y < static_cast<int>(px.maxY()); ++y)
        for (int x = static_cast<int>(px.x()); x < static_cast<int>(px.maxX()); ++x) {
            auto p = image.pixel(x, y);
            if (std::abs(p.r - r) <= 12 && std::abs(p.g - g) <= 12 && std::abs(p.b - b) <= 12) ++n;
        }
    return n;
}

// Samples every third pixel both ways and needs at least 17 different colours, so a blank or flat
// picture does not pass. Alpha is left out of the key.
bool LiveViewsFixture::hasDetail(const platform::Image& image) {
    std::set<std::uint32_t> colours;
    for (int y = 0; y < image.pixelHeight(); y += 3)
        for (int x = 0; x < image.pixelWidth(); x += 3) {
            auto p = image.pixel(x, y);
            colours.insert(static_cast<std::uint32_t>(p.r) << 16 | static_cast<std::uint32_t>(p.g) << 8 | p.b);
            if (colours.size() > 16) return true;
        }
    return false;
}
