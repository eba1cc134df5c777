/*
 * Sets the stage for player screen tests: a navigation controller sits at the window's root and a
 * media player factory hands out fakes, so that a test can push a screen and then drive the player
 * it asked for.
 */
#include "player/PlayerScreenFixture.h"

#include <cmath>
#include <numbers>

#include "platform/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"

void PlayerScreenFixture::SetUp() {
    ShareFixture::SetUp();
    platform::Device::resetOrientation();
    platform::MediaPlayer::setFactory([this](const std::string& url) -> std::shared_ptr<platform::MediaPlayer> {
        // Noted before `fakes` is looked at, so a test that gets no player still sees what was
        // asked for.
        urls.push_back(url);
        if (!fakes) return nullptr;
        fake = std::make_shared<FakeMediaPlayer>(url);
        return fake;
    });
    nav = std::make_shared<KSBaseNavigationController>(root);
    // The app's bars: white titles, no line under the bar.
    nav->navigationBar().titleColor = platform::Color::whiteColor();
    nav->navigationBar().shadowImage = platform::Picture::make(platform::Image());
    window->setRootViewController(nav);
    platform::TestDriver::settle();
}

void PlayerScreenFixture::TearDown() {
    // The factory holds `this`, so it has to go before the fixture does.
    platform::MediaPlayer::setFactory(nullptr);
    window->setRootViewController(std::make_shared<platform::ViewController>());
    nav.reset();
    fake.reset();
    platform::TestDriver::settle();
    platform::Device::resetOrientation();
    ShareFixture::TearDown();
}

void PlayerScreenFixture::push(const std::shared_ptr<platform::ViewController>& vc) {
    nav->pushViewController(vc, false);
    platform::TestDriver::settle();
}

double PlayerScreenFixture::angleOf(const platform::View& view) {
    const auto t = view.transform();
    double a = std::atan2(t.b, t.a);
    // atan2 answers in (-pi, pi]: a = 0, b = -1 gives -pi/2, which becomes 3 pi/2. The small
    // margin keeps a rounding error just below zero from turning into almost a full turn.
    if (a < -1e-9) a += 2 * std::numbers::pi;
    return a;
}

double PlayerScreenFixture::longestAnimation(const platform::View& view) {
    double longest = 0;
    for (const auto& key : view.layer().animationKeys())
        if (auto a = view.layer().animationForKey(key)) longest = std::max(longest, a->effectiveDuration());
    return longest;
}
