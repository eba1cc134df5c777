// Every screen pushed onto a tab's stack, reached by taps from the app as it starts: its bar's
// title and back button stand out from the bar behind them (WCAG contrast of at least 3:1).
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSRequestManager.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "square/KSSquareSegmentedViewController.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

using platform::TestDriver;

namespace {

// WCAG 2 relative luminance of an sRGB pixel.
double relativeLuminance(platform::Image::RGBA p) {
    auto linear = [](std::uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
}

double contrastRatio(platform::Image::RGBA a, platform::Image::RGBA b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a rectangle of the screenshot (in points, at scale 2) shows: the colour most of it has
// (what lies behind the text or picture), and how many pixels stand out from it by 3:1 or more.
struct Legibility {
    platform::Image::RGBA behind{};
    int standingOut = 0;
    double best = 1;
};

Legibility legibility(const platform::Image& shot, const platform::Rect& r) {
    std::map<std::uint32_t, int> counts;
    std::vector<platform::Image::RGBA> pixels;
    const int x0 = std::max(0, static_cast<int>(r.x() * 2)), x1 = std::min(shot.pixelWidth(), static_cast<int>(r.maxX() * 2));
    const int y0 = std::max(0, static_cast<int>(r.y() * 2)), y1 = std::min(shot.pixelHeight(), static_cast<int>(r.maxY() * 2));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = shot.pixel(x, y);
            pixels.push_back(p);
            ++counts[(std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b];
        }
    Legibility l;
    if (counts.empty()) return l;
    const auto mode = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    l.behind = {static_cast<std::uint8_t>(mode >> 16), static_cast<std::uint8_t>(mode >> 8), static_cast<std::uint8_t>(mode), 255};
    for (const auto& p : pixels) {
        const double c = contrastRatio(p, l.behind);
        l.best = std::max(l.best, c);
        if (c >= 3) ++l.standingOut;
    }
    return l;
}

platform::Rect screenRectOf(const platform::View& v) { return v.convertRectTo(v.bounds(), nullptr); }

std::filesystem::path barShotsDir() {
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    auto dir = given && *given ? std::filesystem::path(given) : std::filesystem::path(DASHCAM_BINARY_DIR) / "test-output" / "shell_e2e";
    std::filesystem::create_directories(dir);
    return dir;
}

// A screen pushed onto a tab's stack and the taps that reach it from the tab's root.
struct PushedScreen {
    const char* name;
    std::size_t tab;
    std::vector<std::string> taps;  // accessibility identifiers, in order
    // A screen that hides the navigation bar for a header of its own: its back button.
    const char* ownBack = nullptr;
    // Opens only with the camera linked in this run.
    bool camera = false;
};

const PushedScreen kPushedScreens[] = {
    {"forum", 3, {"setting-button-setting_forum"}},
    {"faq", 3, {"setting-button-setting_common_problem"}, "faq-back"},
    {"faq_page", 3, {"setting-button-setting_common_problem", "faq-tile-0"}},
    {"install_guide", 3, {"setting-row-setting_install_guide"}},
    {"instructions", 3, {"setting-row-setting_instructions"}},
    {"feedback", 3, {"setting-row-setting_problem_feedback"}},
    {"about", 3, {"setting-row-setting_about"}},
    {"licence", 3, {"setting-row-setting_about", "about-license"}},
    {"privacy", 3, {"setting-row-setting_about", "about-privacy"}},
    {"square_type_list", 0, {"square-category-0"}},
    // With the camera linked in this run and the phone on its Wi-Fi.
    {"camera_settings", 3, {"setting-button-setting_recorder_setting"}, nullptr, true},
};

// Whether a bar's title shows whole: the plain title label, or a title view that is a label or
// segments.
void expectTitleFits(platform::NavigationBar& bar) {
    auto* item = bar.topItem();
    if (!item) return;
    platform::View* title = item->titleView() ? item->titleView().get() : static_cast<platform::View*>(bar.titleLabel());
    if (auto* label = dynamic_cast<platform::Label*>(title)) {
        EXPECT_LE(label->sizeThatFits({0, 0}).width, label->frame().width() + 0.5) << "\"" << label->text() << "\"";
    } else if (auto* segments = dynamic_cast<platform::SegmentedControl*>(title)) {
        for (std::size_t i = 0; i < segments->numberOfSegments(); ++i)
            EXPECT_TRUE(segments->titleFits(i)) << "\"" << segments->titleForSegment(i) << "\"";
    }
}

class BarContrastE2ETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(harness.start());
        platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
        // The phone on the camera's Wi-Fi.
        platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("a4:2b:b0:c1:22:33")));
        platform::RunLoop::main().setVirtualTime(true);
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
    }
    void TearDown() override {
        harness.stop();
        platform::Localization::setPreferredLanguages({});
        TestHome::TearDown();
    }
    // A returning user's start, with the square's first-start notice already seen.
    void launch() {
        platform::UserDefaults::standard().setBool(KSSquareSegmentedViewController::kFirstStartKey, true);
        ASSERT_TRUE(harness.launchToTabBar());
    }
    // What the live view stores once it linked the camera in this run: the camera settings open.
    // (Leaving the album tab then switches the camera's mode and holds the tab bar meanwhile.)
    static void cameraLinked() { KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey); }
    std::shared_ptr<KSCarCameraTabBarController> tabs() const { return harness.tabBar(); }
    // Runs the loop on virtual time until the condition holds: answers from the simulator, then
    // the animations they start.
    static bool pumpUntil(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(
            [&] {
                platform::RunLoop::main().advance(std::chrono::milliseconds(50));
                return pred();
            },
            std::chrono::seconds(10));
    }

    // Taps from the tab's root to the screen; its navigation controller, or null.
    platform::NavigationController* open(const PushedScreen& c) {
        auto t = tabs();
        auto* nav = t ? dynamic_cast<platform::NavigationController*>(t->viewControllers().at(c.tab).get()) : nullptr;
        auto* tabButton = t ? t->tabBar().buttonAt(static_cast<int>(c.tab)) : nullptr;
        if (!nav || !tabButton || !TestDriver::tap(*tabButton)) {
            ADD_FAILURE() << "no tab " << c.tab;
            return nullptr;
        }
        TestDriver::settle();
        const auto depth = nav->viewControllers().size();
        for (const auto& id : c.taps) {
            if (!pumpUntil([&] { return TestDriver::find(id) != nullptr; }) || !TestDriver::tapIdentifier(id)) {
                ADD_FAILURE() << "cannot tap " << id;
                return nullptr;
            }
            platform::RunLoop::main().advance(std::chrono::seconds(1));  // the push ends
            TestDriver::settle();
        }
        EXPECT_EQ(nav->viewControllers().size(), depth + c.taps.size());
        EXPECT_EQ(nav->isNavigationBarHidden(), c.ownBack != nullptr);
        return nav;
    }

    testing_support::AppHarness harness;
};

TEST_F(BarContrastE2ETest, EveryPushedScreensTitleAndBackButtonStandOutFromItsBar) {
    launch();
    cameraLinked();
    for (const auto& c : kPushedScreens) {
        SCOPED_TRACE(c.name);
        auto* nav = open(c);
        ASSERT_TRUE(nav);
        const auto shot = platform::Renderer::renderScreen();
        EXPECT_TRUE(platform::Renderer::writePNG(shot, (barShotsDir() / (std::string("bar_") + c.name + ".png")).string()));
        std::vector<std::pair<const char*, platform::View*>> shown;
        platform::Rect barRect;
        if (c.ownBack) {
            auto* back = TestDriver::find(c.ownBack);
            ASSERT_TRUE(back && back->superview());
            shown.emplace_back("back button", back);
            barRect = screenRectOf(*back->superview());
        } else {
            auto& bar = nav->navigationBar();
            auto* item = bar.topItem();
            ASSERT_TRUE(item);
            platform::View* title = item->titleView() ? item->titleView().get() : static_cast<platform::View*>(bar.titleLabel());
            platform::View* back = bar.backButton();
            for (const auto& left : item->leftBarButtonItems())
                if (left && left->customView) {
                    back = left->customView.get();
                    break;
                }
            ASSERT_TRUE(title && title->superview());
            ASSERT_TRUE(back && back->superview());
            shown = {{"title", title}, {"back button", back}};
            barRect = screenRectOf(bar);
        }
        for (auto [what, view] : shown) {
            const auto l = legibility(shot, screenRectOf(*view).intersection(barRect));
            EXPECT_GE(l.standingOut, 20) << what << " on " << int(l.behind.r) << "," << int(l.behind.g) << ","
                                         << int(l.behind.b) << ": best contrast " << l.best;
        }
        nav->popToRootViewController(false);
        TestDriver::settle();
    }
}

// In every language of the app: each tab's title, each segment of the tab roots and each bar
// title (of the tab roots and of the pushed screens) shows whole in its frame.
TEST_F(BarContrastE2ETest, EverySegmentTabAndBarTitleFitsInEveryLanguage) {
    // Off the camera's Wi-Fi: the live view tab only shows its connection panel.
    platform::NetworkInterfaces::setCurrentWiFi(std::nullopt);
    for (const char* language : {"en", "zh-Hans", "ko"}) {
        SCOPED_TRACE(language);
        harness.app.reset();
        platform::Application::resetShared();
        platform::Localization::setPreferredLanguages({language});
        launch();
        auto t = tabs();
        ASSERT_TRUE(t);
        for (int i = 0; i < static_cast<int>(t->viewControllers().size()); ++i) {
            auto* button = t->tabBar().buttonAt(i);
            ASSERT_TRUE(button);
            // The tab bar draws its titles in the 10-point system font across the tab's width.
            const double w = platform::TextLayout::size(button->displayedText(), platform::Font::systemFont(10), 0).width;
            EXPECT_LE(w, button->bounds().width() - 4) << "tab " << i << " \"" << button->displayedText() << "\"";
        }
        for (std::size_t tab = 0; tab < t->viewControllers().size(); ++tab) {
            SCOPED_TRACE("tab " + std::to_string(tab));
            auto* nav = dynamic_cast<platform::NavigationController*>(t->viewControllers().at(tab).get());
            ASSERT_TRUE(nav);
            ASSERT_TRUE(TestDriver::tap(*t->tabBar().buttonAt(static_cast<int>(tab))));
            platform::RunLoop::main().advance(std::chrono::seconds(1));
            TestDriver::settle();
            if (!nav->isNavigationBarHidden()) expectTitleFits(nav->navigationBar());
            std::vector<platform::SegmentedControl*> segments;
            std::function<void(platform::View&)> walk = [&](platform::View& v) {
                if (auto* s = dynamic_cast<platform::SegmentedControl*>(&v); s && TestDriver::isVisible(*s)) segments.push_back(s);
                for (const auto& sub : v.subviews()) walk(*sub);
            };
            for (auto* w : platform::Window::allWindows()) walk(*w);
            EXPECT_EQ(segments.empty(), tab != 0 && tab != 1) << "the square and album roots show segments";
            for (auto* s : segments)
                for (std::size_t i = 0; i < s->numberOfSegments(); ++i)
                    EXPECT_TRUE(s->titleFits(i)) << "\"" << s->titleForSegment(i) << "\"";
        }
        for (const auto& c : kPushedScreens) {
            if (c.camera) continue;
            SCOPED_TRACE(c.name);
            auto* nav = open(c);
            ASSERT_TRUE(nav);
            if (!c.ownBack) expectTitleFits(nav->navigationBar());
            nav->popToRootViewController(false);
            TestDriver::settle();
        }
    }
}

}  // namespace
