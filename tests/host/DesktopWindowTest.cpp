// The desktop window on SDL's off-screen video driver: what it shows, and the mouse, the
// keyboard, minimising and closing turned into the app's touches, typing and life cycle.
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/DesktopWindow.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

namespace {

using platform::Rect;

// One screen: a button counting its taps and a text field, on a green background.
struct WindowApp : testing_support::MainWindowDelegate {
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::TextField> field;
    // Raised by the button's TouchUpInside action, so a press counts only when it is also let go
    // on the button.
    int taps = 0;
    // Callback names in the order they arrived, so a test can compare the whole sequence.
    std::vector<std::string> lifeCycle;

    void didEnterBackground(platform::Application&) override { lifeCycle.push_back("background"); }
    void willEnterForeground(platform::Application&) override { lifeCycle.push_back("foreground"); }
    void didBecomeActive(platform::Application&) override { lifeCycle.push_back("active"); }

    bool didFinishLaunching(platform::Application&, const nlohmann::json&) override {
        mainWindow = std::make_shared<platform::Window>();
        auto root = std::make_shared<platform::ViewController>();
        mainWindow->setRootViewController(root);
        mainWindow->makeKeyAndVisible();
        root->view().setBackgroundColor(platform::Color::rgb(0, 1, 0, 1));
        // The tests aim at these frames: the button covers x 100 to 200 and y 200 to 250, with its
        // centre at (150, 225), and the field covers x 20 to 320 and y 400 to 440. Moving either
        // means changing the mouse positions below.
        button = std::make_shared<platform::Button>(platform::ButtonType::System, Rect(100, 200, 100, 50));
        button->setTitle("Tap");
        button->addAction(platform::TouchUpInside, [this](platform::Control&) { ++taps; });
        root->view().addSubview(button);
        field = std::make_shared<platform::TextField>(Rect(20, 400, 300, 40));
        root->view().addSubview(field);
        return true;
    }
};

class DesktopWindowTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // Saved before anything is changed, including the display variables that only the last
        // test removes.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
            const char* v = std::getenv(name);
            // The value is copied because a later setenv or unsetenv may invalidate getenv's
            // pointer. nullopt keeps "not set" apart from "set but empty", so TearDown can restore
            // either.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        // Has to come before the window is opened, as SDL reads the variable when it starts its
        // video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        app = std::make_shared<WindowApp>();
        platform::Application::shared().setDelegate(app);
    }
    void TearDown() override {
        // The window goes first, while the app and the off-screen driver setting are still in
        // place.
        window.reset();
        app.reset();
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        TestHome::TearDown();
    }

    // Opens the window and launches the app, as dashcam does.
    void open() {
        window = std::make_unique<DesktopWindow>();
        std::string error;
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // carries on after open().
        ASSERT_TRUE(window->open(error)) << error;
        platform::Application::shared().launch();
        ASSERT_TRUE(window->pass(0.05));
    }

    // SDL copies the event into its queue, so the local may go at once. SDL_PushEvent returns 1
    // when queued, 0 when filtered out and a negative number on error. A queued event has no
    // effect until the window's next pass.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union: motion events carry their position in e.motion and button events
        // in e.button, so the type decides which member is filled.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            // Marks the left button as held, which makes the movement a drag.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    static void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    static void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        push(e);
    }
    static void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // SDL's text array has a fixed size; snprintf cuts longer input and always ends it with a
        // zero byte.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        push(e);
    }

    // Each variable's name with its value before the test, or nullopt if it was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::shared_ptr<WindowApp> app;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F(DesktopWindowTest, ShowsThePhoneScreenAtItsSizeInPoints) {
    open();
    auto picture = window->capture();
    ASSERT_TRUE(picture);
    const auto screen = platform::Screen::bounds();
    // One pixel for each point: the picture is not scaled up.
    EXPECT_EQ(picture->pixelWidth(), static_cast<int>(screen.width));
    EXPECT_EQ(picture->pixelHeight(), static_cast<int>(screen.height));
    // The screen's green background below the status bar, opaque.
    const auto p = picture->pixel(10, 300);
    // The point (10, 300) lies left of both controls and between them in height, so only the
    // background can show there: rgb(0, 1, 0, 1) becomes 0, 255, 0, 255.
    EXPECT_EQ(p, (platform::Image::RGBA{0, 255, 0, 255}));
}

TEST_F(DesktopWindowTest, TheMouseIsAFinger) {
    open();
    mouse(SDL_MOUSEBUTTONDOWN, 150, 225);
    mouse(SDL_MOUSEBUTTONUP, 150, 225);
    // Press and release are both queued by now, so a single pass has to deliver them in order to
    // make one tap.
    ASSERT_TRUE(window->pass(0.05));
    EXPECT_EQ(app->taps, 1);

    // Pressed on the button, dragged off it and let go there: no tap.
    mouse(SDL_MOUSEBUTTONDOWN, 150, 225);
    mouse(SDL_MOUSEMOTION, 150, 350);
    // At y 600 the finger is far below the button's lower edge at 250, so the release falls
    // outside and taps stays at 1.
    mouse(SDL_MOUSEMOTION, 150, 600);
    mouse(SDL_MOUSEBUTTONUP, 150, 600);
    ASSERT_TRUE(window->pass(0.05));
    EXPECT_EQ(app->taps, 1);

    // A release with no press before it is no touch.
    mouse(SDL_MOUSEBUTTONUP, 150, 225);
    ASSERT_TRUE(window->pass(0.05));
    EXPECT_EQ(app->taps, 1);
}

TEST_F(DesktopWindowTest, TheKeyboardTypesIntoTheFieldBeingEdited) {
    open();
    // Queued ahead of the click, so it is handled while no field has the focus. Had it been kept,
    // it would show up in the final text.
    text("ignored");  // nothing is being edited yet
    mouse(SDL_MOUSEBUTTONDOWN, 100, 420);
    mouse(SDL_MOUSEBUTTONUP, 100, 420);
    ASSERT_TRUE(window->pass(0.05));
    // Checked before typing, so a click that missed the field is not mistaken for a keyboard
    // fault.
    ASSERT_TRUE(app->field->isFirstResponder());
    text("ZU_");
    text("CarCam");
    text("é");
    // The text is now "ZU_CarCamé". The first backspace must remove the whole é, which is two
    // bytes in UTF-8, and the second the m, leaving "ZU_CarCa".
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE);
    ASSERT_TRUE(window->pass(0.05));
    EXPECT_EQ(app->field->text(), "ZU_CarCa");
}

// F2 turns the phone a quarter turn at a time and back to portrait.
TEST_F(DesktopWindowTest, F2TurnsThePhone) {
    open();
    using platform::DeviceOrientation;
    int changes = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::Device::kOrientationDidChangeNotification, [&](const platform::Notification&) { ++changes; });
    std::vector<DeviceOrientation> seen;
    for (int i = 0; i < 3; ++i) {
        key(SDLK_F2);
        // One pass for each key press, so every orientation is read before the next turn; with all
        // three queued together only the last would be seen.
        ASSERT_TRUE(window->pass(0.05));
        seen.push_back(platform::Device::orientation());
    }
    // The observer's block refers to the local changes, so it must be removed before the test
    // returns.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(seen, (std::vector<DeviceOrientation>{DeviceOrientation::LandscapeLeft, DeviceOrientation::LandscapeRight,
                                                    DeviceOrientation::Portrait}));
    EXPECT_EQ(changes, 3);
}

TEST_F(DesktopWindowTest, MinimisingIsGoingToTheBackground) {
    open();
    auto& application = platform::Application::shared();
    ASSERT_EQ(application.state(), platform::ApplicationState::Active);
    // Drops what launching recorded, so the list compared at the end holds only the minimise and
    // restore callbacks.
    app->lifeCycle.clear();
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // Run before the restore is queued, so that the background state can be seen in between.
    ASSERT_TRUE(window->pass(0.05));
    EXPECT_EQ(application.state(), platform::ApplicationState::Background);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(window->pass(0.05));
    EXPECT_EQ(application.state(), platform::ApplicationState::Active);
    EXPECT_EQ(app->lifeCycle, (std::vector<std::string>{"background", "foreground", "active"}));
}

TEST_F(DesktopWindowTest, ClosingEndsTheRun) {
    open();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // A false result tells the caller to stop passing time.
    EXPECT_FALSE(window->pass(5));
    EXPECT_TRUE(window->isClosed());
    // Were the closed state not remembered, this call would keep the test from ending.
    window->run();  // returns at once
}

TEST_F(DesktopWindowTest, WithoutADisplayItSaysSo) {
    // Also takes away the off-screen driver that SetUp chose; TearDown puts all three back. The
    // test uses its own window and never launches the app.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    DesktopWindow w;
    std::string error;
    EXPECT_FALSE(w.open(error));
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

}  // namespace
