/*
 * Builds the surroundings a share test runs in, moves them on in time and reads back what
 * happened. SetUp prepares the home first, then virtual time, the language and the three kits, and
 * last a window whose root screen tests can present on. After that a test calls advance to let
 * animations run, and reads the kits' journal through last and count or the app's log through
 * logLines. TearDown releases the screen before the home goes.
 */
#include "share/ShareFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/JJLogFile.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "app/AppDelegate.h"

namespace fs = std::filesystem;

void ShareFixture::SetUp() {
    TestHome::SetUp();
    // Cleared here and again in TearDown, so a value set outside or by one test does not decide
    // which apps the next one finds.
    unsetenv("DASHCAM_SHARE_APPS");
    platform::Picture::clearCache();
    platform::RunLoop::main().setVirtualTime(true);
    platform::Localization::setPreferredLanguages({"en-US"});
    platform::WeChatService::registerApp(AppDelegate::kWeChatAppId);
    platform::QQService::makeAuthorization(AppDelegate::kQQAppId, {});
    platform::WeiboService::registerApp(AppDelegate::kWeiboAppKey);

    delegate = std::make_shared<testing_support::MainWindowDelegate>();
    platform::Application::shared().setDelegate(delegate);
    root = std::make_shared<platform::ViewController>();
    window = std::make_shared<platform::Window>();
    window->setRootViewController(root);
    root->view().setBackgroundColor(platform::Color::rgb255(240, 240, 240));
    window->makeKeyAndVisible();
    delegate->mainWindow = window;
    platform::TestDriver::settle();
}

void ShareFixture::TearDown() {
    root.reset();
    window.reset();
    delegate.reset();
    unsetenv("DASHCAM_SHARE_APPS");
    TestHome::TearDown();
}

void ShareFixture::advance(double seconds) {
    // Fractions of a second need the explicit cast, because a floating-point duration does not
    // convert to a whole-tick one by itself.
    platform::RunLoop::main().advance(
        std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
    platform::TestDriver::settle();
}

nlohmann::json ShareFixture::last(const std::string& service, const std::string& event) {
    auto lines = platform::Journal::read(service, event);
    return lines.empty() ? nlohmann::json(nullptr) : lines.back();
}

std::size_t ShareFixture::count(const std::string& service, const std::string& event) {
    return platform::Journal::read(service, event).size();
}

std::vector<std::string> ShareFixture::logLines() {
    std::vector<std::string> out;
    auto bytes = platform::readFile(JJLogFile::logFilePath());
    // Without a log file there are simply no lines, so a test can ask before anything was logged.
    if (!bytes) return out;
    std::istringstream in(platform::stringFromData(*bytes));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

platform::PicturePtr ShareFixture::picture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    platform::Image image(width, height);
    image.fill({r, g, b, 255});
    return platform::Picture::make(image);
}

void ShareFixture::screenshot(const std::string& name) {
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    // A variable that is set but empty counts as not given, and the pictures go to the build
    // folder.
    fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "album";
    fs::create_directories(dir);
    EXPECT_TRUE(platform::Renderer::screenshotScreen((dir / (name + ".png")).string()));
}
