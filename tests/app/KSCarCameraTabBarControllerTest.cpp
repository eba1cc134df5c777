// The root tab bar: its five tabs, their look, the camera tab's item, the settings badge and the
// album hand-over, with the higher folders' roots made by test hooks.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "app/KSAppShellHooks.h"
#include "ShellFixture.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "foundation/screens/DDBaseViewController.h"

using platform::TestDriver;

namespace {

// A root that records what the tab bar tells the album.
class FakeAlbum : public platform::ViewController {
public:
    std::vector<std::string> calls;
    std::function<void()> pendingEnd;
};

bool isPicture(const platform::PicturePtr& p, const char* name) {
    auto expected = platform::Picture::named(name);
    if (!p || !expected) return false;
    const auto& a = p->bitmap();
    const auto& b = expected->bitmap();
    return a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight() &&
           std::memcmp(a.bytes(), b.bytes(), b.stride() * static_cast<std::size_t>(b.pixelHeight())) == 0;
}

class TabBarTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        auto& hooks = KSAppShellHooks::shared();
        hooks.album = [this] {
            album = std::make_shared<FakeAlbum>();
            return album;
        };
        hooks.albumSelected = [](platform::ViewController& vc) { static_cast<FakeAlbum&>(vc).calls.push_back("select"); };
        hooks.albumDeselected = [](platform::ViewController& vc, std::function<void()> end) {
            auto& a = static_cast<FakeAlbum&>(vc);
            a.calls.push_back("deselect");
            a.pendingEnd = std::move(end);
        };
    }
    void TearDown() override {
        tabs.reset();
        window.reset();
        ShellFixture::TearDown();
    }
    void build() {
        window = std::make_shared<platform::Window>();
        tabs = std::make_shared<KSCarCameraTabBarController>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        TestDriver::settle();
    }
    // The user's tap on a tab.
    void tap(std::size_t index) {
        auto* button = tabs->tabBar().buttonAt(static_cast<int>(index));
        ASSERT_TRUE(button);
        ASSERT_TRUE(TestDriver::tap(*button));
    }
    platform::TabBarItem& item(std::size_t index) { return tabs->viewControllers()[index]->tabBarItem(); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<KSCarCameraTabBarController> tabs;
    std::shared_ptr<FakeAlbum> album;
};

TEST_F(TabBarTest, FiveTabsWithTheirTitlesAndImages) {
    build();
    ASSERT_EQ(tabs->viewControllers().size(), 5u);
    struct Expected {
        const char* title;
        const char* image;
        const char* selected;
    };
    const Expected expected[] = {
        {"square_square", "tab_explore_normal", "tab_explore_select"},
        {"square_album", "tab_photo_normal", "tab_photo_select"},
        {nullptr, "icon_recording", "icon_recording_select"},
        {"square_setting", "ic_settings_normal", "ic_settings_select"},
        {"square_mall", "tab_shopping_normal", "tab_shopping_select"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* nav = dynamic_cast<KSBaseNavigationController*>(tabs->viewControllers()[i].get());
        ASSERT_TRUE(nav);
        auto& it = item(i);
        EXPECT_EQ(it.title(), expected[i].title ? platform::Localization::string(expected[i].title) : "");
        EXPECT_NE(it.title(), expected[i].title ? expected[i].title : "x");  // a text, not the key
        EXPECT_TRUE(isPicture(it.image(), expected[i].image));
        EXPECT_TRUE(isPicture(it.selectedImage(), expected[i].selected));
        EXPECT_EQ(it.image()->renderingMode(), platform::Picture::RenderingMode::AlwaysOriginal);
        EXPECT_EQ(it.selectedImage()->renderingMode(), platform::Picture::RenderingMode::AlwaysOriginal);
        EXPECT_EQ(it.titlePositionAdjustment(), (platform::Point{0, 0}));
        EXPECT_EQ(it.imageInsets(), (platform::EdgeInsets{1, 0, -1, 0}));
    }
    // The roots: test hooks for the album, placeholders for the unset ones, the live view.
    EXPECT_EQ(tabs->ksSegmentedViewController(), album);
    EXPECT_TRUE(tabs->ksSquareSegmentedViewController());
    EXPECT_TRUE(tabs->ksSettingRootTableViewController());
    EXPECT_TRUE(tabs->ksMallWebViewController());
    ASSERT_TRUE(tabs->ksCarCameraViewController());
    auto* cameraNav = dynamic_cast<platform::NavigationController*>(tabs->viewControllers()[2].get());
    ASSERT_TRUE(cameraNav);
    EXPECT_EQ(cameraNav->viewControllers().front(), tabs->ksCarCameraViewController());
    EXPECT_TRUE(tabs->ksCarCameraViewController()->isViewLoaded());
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(tabs->lastSelectIndex(), 0);
    EXPECT_EQ(tabs->nextSelectIndex(), 0);
}

TEST_F(TabBarTest, BarsLook) {
    build();
    EXPECT_FALSE(tabs->tabBar().isTranslucent());
    EXPECT_EQ(tabs->tabBar().tintColor(), platform::Color::rgb255(230, 20, 80));
    ASSERT_TRUE(tabs->tabBar().backgroundImage);
    EXPECT_NEAR(tabs->tabBar().backgroundImage->size().height, 49, 1e-9);
    ASSERT_TRUE(platform::TabBar::appearance().shadowImage);
    EXPECT_TRUE((*platform::TabBar::appearance().shadowImage)->bitmap().isEmpty());
    const auto& nav = platform::NavigationBar::appearance();
    EXPECT_EQ(nav.barTintColor, platform::Color::rgb255(27, 73, 123));
    EXPECT_EQ(nav.tintColor, platform::Color::rgb255(29, 73, 123));
    EXPECT_EQ(nav.titleColor, platform::Color::whiteColor());
    EXPECT_TRUE(isPicture(nav.backgroundImage, "root_navbar_bg"));
    EXPECT_TRUE(platform::BarButtonItem::appearance().bold);
    EXPECT_EQ(platform::BarButtonItem::appearance().fontSize, 16);
}

TEST_F(TabBarTest, BadgeOverSettingsUntilTheInstallGuideWasOpened) {
    build();
    auto* badge = tabs->badgeImageView();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->superview(), &tabs->tabBar());
    const auto screen = platform::Screen::bounds();
    EXPECT_NEAR(badge->frame().x(), screen.width / 5 * 7 * 0.5 + screen.width * 10 / 414, 1e-9);
    EXPECT_NEAR(badge->frame().y(), screen.height * 10 / 736, 1e-9);
    EXPECT_TRUE(isPicture(badge->image(), "tab_badge_image"));
    EXPECT_FALSE(badge->isHidden());
    tap(3);
    EXPECT_TRUE(badge->isHidden());
    tap(0);
    EXPECT_FALSE(badge->isHidden());
    // Opened: hidden on every later selection.
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraTabBarController::kHaveLoadInstallGuidingKey);
    tap(4);
    EXPECT_TRUE(badge->isHidden());
}

TEST_F(TabBarTest, NoBadgeWhenTheInstallGuideWasOpenedBefore) {
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraTabBarController::kHaveLoadInstallGuidingKey);
    build();
    EXPECT_EQ(tabs->badgeImageView(), nullptr);
    KSUserDefaultsUtils::saveBoolValue(false, KSCarCameraTabBarController::kHaveLoadInstallGuidingKey);
    tap(1);
    EXPECT_EQ(tabs->badgeImageView(), nullptr);
}

TEST_F(TabBarTest, CameraTabTitleFollowsTheLink) {
    build();
    // Before the first selection: no title, the plain image.
    EXPECT_EQ(item(2).title(), "");
    EXPECT_TRUE(isPicture(item(2).image(), "icon_recording"));
    tap(2);
    EXPECT_EQ(item(2).title(), platform::Localization::string("app_title"));
    EXPECT_TRUE(isPicture(item(2).image(), "icon_recording"));
    // Not linked: leaving the tab clears the title.
    tap(0);
    EXPECT_EQ(item(2).title(), "");
    EXPECT_TRUE(isPicture(item(2).image(), "icon_recording"));
    // Linked in this run: the linked image and the title.
    tap(2);
    KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
    tap(3);
    EXPECT_EQ(item(2).title(), platform::Localization::string("app_title"));
    EXPECT_TRUE(isPicture(item(2).image(), "icon_recording_deselect"));
    EXPECT_EQ(item(2).image()->renderingMode(), platform::Picture::RenderingMode::AlwaysOriginal);
    // Selections made in code update the item too.
    KSUserDefaultsUtils::saveBoolValue(false, DDBaseViewController::kStartCameraSuccessKey);
    tabs->setSelectedIndex(4);
    EXPECT_EQ(item(2).title(), "");
    EXPECT_TRUE(isPicture(item(2).image(), "icon_recording"));
}

TEST_F(TabBarTest, AlbumIsToldWhenEnteredAndLeft) {
    build();
    tap(1);
    EXPECT_EQ(album->calls, (std::vector<std::string>{"select"}));
    EXPECT_EQ(tabs->lastSelectIndex(), 0);
    EXPECT_EQ(tabs->nextSelectIndex(), 1);
    // Tapping the shown album tab sends nothing.
    tap(1);
    EXPECT_EQ(album->calls, (std::vector<std::string>{"select"}));
    // Album to live view: the album is told, the mode switch's end reaches the live view.
    tap(2);
    EXPECT_EQ(album->calls, (std::vector<std::string>{"select", "deselect"}));
    ASSERT_TRUE(album->pendingEnd);
    album->pendingEnd();
    album->pendingEnd = nullptr;
    // Live view to album and on to settings: told it was left again.
    tap(1);
    tap(3);
    EXPECT_EQ(album->calls, (std::vector<std::string>{"select", "deselect", "select", "deselect"}));
    // Code selects the live view after a tap from the album to settings: told again.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(album->calls.back(), "deselect");
    EXPECT_EQ(album->calls.size(), 5u);
}

TEST_F(TabBarTest, CodeSelectionAfterATapFromElsewhereDoesNotTellTheAlbum) {
    build();
    tap(1);
    ASSERT_EQ(album->calls, (std::vector<std::string>{"select"}));
    // The album is shown after a tap from tab 0: selecting tab 2 in code tells it nothing.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
    EXPECT_EQ(album->calls, (std::vector<std::string>{"select"}));
}

TEST_F(TabBarTest, UnsetHooksGivePlaceholdersAndTheAlbumEndRunsAtOnce) {
    KSAppShellHooks::resetShared();
    build();
    for (std::size_t i : {0u, 1u, 3u, 4u}) {
        auto* nav = dynamic_cast<platform::NavigationController*>(tabs->viewControllers()[i].get());
        ASSERT_TRUE(nav);
        EXPECT_EQ(nav->viewControllers().front()->className(), "ViewController");
    }
    tap(1);
    tap(2);
    EXPECT_EQ(tabs->selectedIndex(), 2u);
}

// The bar as drawn: the badge's red dot over tab 3 and the square's selected icon in the accent
// colour; the grey bar background elsewhere.
TEST_F(TabBarTest, DrawnBarShowsTheBadgeAndTheSelectedIcon) {
    build();
    const auto image = platform::Renderer::renderView(*window, 2);
    ASSERT_FALSE(image.isEmpty());
    if (const char* out = std::getenv("DASHCAM_TEST_OUTPUT")) platform::Renderer::writePNG(image, std::string(out) + "/tab-bar.png");
    auto near = [](platform::Image::RGBA p, int r, int g, int b) {
        return std::abs(p.r - r) <= 24 && std::abs(p.g - g) <= 24 && std::abs(p.b - b) <= 24;
    };
    auto count = [&](const platform::Rect& points, int r, int g, int b) {
        int n = 0;
        for (int y = static_cast<int>(points.y() * 2); y < static_cast<int>(points.maxY() * 2); ++y)
            for (int x = static_cast<int>(points.x() * 2); x < static_cast<int>(points.maxX() * 2); ++x)
                if (near(image.pixel(x, y), r, g, b)) ++n;
        return n;
    };
    const platform::Rect bar = tabs->tabBar().frame();
    const platform::Rect badge = tabs->badgeImageView()->frame();
    EXPECT_GT(count(platform::Rect(bar.x() + badge.x(), bar.y() + badge.y(), badge.width(), badge.height()), 230, 20, 80), 10);
    const double w = bar.width() / 5;
    EXPECT_GT(count(platform::Rect(bar.x(), bar.y(), w, bar.height()), 230, 20, 80), 20);
    // No accent over the album tab, which is not selected.
    EXPECT_EQ(count(platform::Rect(bar.x() + w, bar.y(), w, bar.height()), 230, 20, 80), 0);
    EXPECT_GT(count(platform::Rect(bar.x() + w, bar.y(), w, bar.height()), 243, 243, 243), 100);
}

TEST_F(TabBarTest, RemoveFromSupperViewRemovesTheParent) {
    auto outer = std::make_shared<platform::View>();
    auto parent = std::make_shared<platform::View>();
    auto child = std::make_shared<platform::View>();
    outer->addSubview(parent);
    parent->addSubview(child);
    KSCarCameraTabBarController::removeFromSupperView(*child);
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_EQ(child->superview(), parent.get());
}

}  // namespace

// The camera tab's title stands clear below its bubble in every language, the tab chosen or not:
// between the bubble's last row and the title's first, a band of the bar's own grey.
TEST_F(TabBarTest, TheCameraTitleStandsClearOfItsBubble) {
    struct Case {
        const char* language;
        std::size_t selected;
    };
    const Case cases[] = {{"en", 2}, {"en", 0}, {"ko", 2}, {"ko", 0}, {"zh-Hans", 2}, {"zh-Hans", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ", tab " + std::to_string(c.selected));
        platform::Localization::setPreferredLanguages({c.language});
        build();
        tap(2);
        // Linked in this run: the bubble keeps its title when another tab is chosen.
        KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
        if (c.selected != 2) tap(c.selected);
        ASSERT_FALSE(item(2).title().empty());
        const auto image = platform::Renderer::renderView(*window, 2);
        const platform::Rect bar = tabs->tabBar().frame();
        // Rows of the camera tab's middle (2x pixels) with anything but the bar's grey in them.
        const int mid = static_cast<int>(bar.midX() * 2), top = static_cast<int>(bar.y() * 2);
        std::vector<bool> ink;
        for (int y = top; y < static_cast<int>(bar.maxY() * 2); ++y) {
            bool any = false;
            for (int x = mid - 40; x < mid + 40 && !any; ++x) {
                const auto p = image.pixel(x, y);
                any = std::abs(p.r - 243) > 40 || std::abs(p.g - 243) > 40 || std::abs(p.b - 243) > 40;
            }
            ink.push_back(any);
        }
        // The bubble from the bar's top, then a clear band, then the title.
        std::size_t y = 0;
        while (y < ink.size() && ink[y]) ++y;
        const std::size_t bubbleEnd = y;
        while (y < ink.size() && !ink[y]) ++y;
        EXPECT_GT(bubbleEnd, 40u) << "the bubble reaches well into the bar";
        EXPECT_GE(y - bubbleEnd, 2u) << "at least a point of clear bar between bubble and title";
        EXPECT_LT(y, ink.size()) << "a title below";
        tabs.reset();
        window.reset();
    }
}
