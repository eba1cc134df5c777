/*
 * Renders a navigation controller's screen into an image and checks the colour behind the title
 * and behind the status bar. Each case sets an app-wide appearance, then changes the background
 * picture and translucency of one bar, and reads two pixels from the finished shot. The expected
 * colours rank the sources: the bar's own picture, then the appearance picture, then the tint,
 * with the page showing through a clear picture on a translucent bar. The appearance outlives a
 * test, so the fixture saves and restores it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "UIFixture.h"
#include "platform/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"

using namespace platform;

namespace {

PicturePtr solidPicture(Image::RGBA c, int w, int h) {
    Image img(w, h);
    img.fill(c);
    return Picture::make(std::move(img));
}

class NavigationBarTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // appearance() gives access to shared state that the test writes through, so a copy is
        // kept here and assigned back in TearDown.
        look_ = NavigationBar::appearance();
    }
    void TearDown() override {
        NavigationBar::appearance() = look_;
        UIFixture::TearDown();
    }

private:
    NavigationBar::Appearance look_;
};

// What shows behind the bar's title and behind the status bar, for the app's look (a white
// appearance picture, a blue tint) and what a screen sets on its own bar.
TEST_F(NavigationBarTest, BackgroundFollowsTheBarsOwnPictureTintAndTranslucency) {
    // Blue has the red value 29 of the bar's own tint, while the appearance tint below uses 27;
    // the exact comparison therefore fails if the wrong tint is drawn.
    const Image::RGBA white{255, 255, 255, 255}, blue{29, 73, 123, 255}, dark{28, 28, 28, 255},
        page{200, 0, 0, 255};
    enum class Own { Unset, None, Clear, Dark, ResetAfterClear };
    struct Case {
        const char* name;
        Own own;
        bool translucent;
        Image::RGBA expected;
    };
    const Case cases[] = {
        {"appearance picture", Own::Unset, false, white},
        {"own picture removed: the tint", Own::None, false, blue},
        {"clear picture on an opaque bar: the tint", Own::Clear, false, blue},
        {"clear picture on a translucent bar: the page", Own::Clear, true, page},
        {"opaque picture over the tint", Own::Dark, false, dark},
        {"reset: the appearance picture again", Own::ResetAfterClear, false, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::resetShared();
        NavigationBar::appearance().backgroundImage = solidPicture(white, 375, 64);
        NavigationBar::appearance().barTintColor = Color::rgb255(27, 73, 123);
        auto screen = std::make_shared<ViewController>();
        auto nav = std::make_shared<NavigationController>(screen);
        auto& bar = nav->navigationBar();
        bar.barTintColor = Color::rgb255(29, 73, 123);
        bar.setTranslucent(c.translucent);
        switch (c.own) {
            case Own::Unset: break;
            // A null picture is a choice of its own: it blocks the appearance picture and uncovers
            // the tint, unlike Unset, which leaves the appearance picture in place.
            case Own::None: bar.setBackgroundImage(nullptr); break;
            case Own::Clear: bar.setBackgroundImage(Picture::make(Image(1, 1))); break;
            case Own::Dark: bar.setBackgroundImage(solidPicture(dark, 1, 1)); break;
            case Own::ResetAfterClear:
                bar.setBackgroundImage(Picture::make(Image(1, 1)));
                bar.resetBackgroundImage();
                break;
        }
        showWindow(nav);
        screen->view().setBackgroundColor(Color::rgb255(page.r, page.g, page.b));
        TestDriver::settle();
        // At scale 1 a pixel equals a point, so y 10 and y 40 both fall within the 64-point
        // appearance picture.
        Image shot = Renderer::renderView(*window, 1);
        for (int y : {10, 40}) {  // the status bar, the bar's middle
            const auto p = shot.pixel(300, y);
            EXPECT_EQ(p, c.expected) << "y " << y << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b);
        }
    }
}

}  // namespace
