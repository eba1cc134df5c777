/*
 * Shows a tab controller inside one tab of a full navigation setup and checks its tab row, moving
 * indicator, paged scroll view and navigation bar. The fixture installs the tab bar, selects tab 1
 * and makes the controller under test the root of that tab's navigation stack. From there the
 * tests act on it in two directions: scrolling moves the indicator and the selection, while
 * picking a tab scrolls the pages and tells the delegate. Expected numbers come from a screen 375
 * points wide shared by three children.
 */
#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/KSTabViewController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/TestDriver.h"

using platform::Rect;
using platform::TestDriver;

namespace {

// Keeps the indexes in the order they arrive, so a test can check how many calls came as well as
// their values.
class Listener : public KSTabViewControllerDelegate {
public:
    void currentTabHasChanged(long index) override { told.push_back(index); }
    std::vector<long> told;
};

class KSTabViewControllerTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // Has to run before select() and nav(), which both use the controllers it builds.
        installTabs();
        select(1);
    }
    std::shared_ptr<KSTabViewController> show(std::shared_ptr<KSTabViewController> c) {
        // Replaces the whole stack, so the controller under test is its only entry. The camera
        // settings test relies on that when it expects a count of 1.
        nav(1).setViewControllers({c}, false);
        TestDriver::settle();
        return c;
    }
    std::shared_ptr<KSTabViewController> showThree() {
        std::vector<std::shared_ptr<platform::ViewController>> children;
        for (const char* t : {"Emergency", "Trip", "Local"}) {
            auto c = std::make_shared<platform::ViewController>();
            c->setTitle(t);
            children.push_back(c);
        }
        return show(std::make_shared<KSTabViewController>(children));
    }
    // Recognises separators purely by their size, 1 by 20, so another direct subview of that size
    // would be counted too. The pointers are borrowed from the controller's view and hold only
    // while those subviews live.
    static std::vector<platform::View*> separators(KSTabViewController& c) {
        std::vector<platform::View*> out;
        for (auto& v : c.view().subviews())
            if (v->frame().width() == 1 && v->frame().height() == 20) out.push_back(v.get());
        return out;
    }
};

}  // namespace

TEST_F(KSTabViewControllerTest, ThreeChildrenOnA375PointScreen) {
    auto c = showThree();
    EXPECT_FLOAT_EQ(c->menuHeight(), 44);
    EXPECT_FLOAT_EQ(c->tabWidth(), 125);
    EXPECT_EQ(c->selectedTab(), 0);
    ASSERT_EQ(c->tabs().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c->tabs()[i]->frame(), Rect(125.0 * i, 0, 125, 44));
        EXPECT_EQ(c->tabs()[i]->titleForState(platform::StateNormal), (*c->controllers())[i]->title());
        EXPECT_EQ(c->tabs()[i]->isSelected(), i == 0);
    }
    auto seps = separators(*c);
    // Separators stand only between neighbours, so three tabs give two, at 125 and 2 * 125 = 250.
    ASSERT_EQ(seps.size(), 2u);
    EXPECT_EQ(seps[0]->frame(), Rect(125, 10, 1, 20));
    EXPECT_EQ(seps[1]->frame(), Rect(250, 10, 1, 20));
    // The indicator is 4 high at the foot of the 44 point row, so it starts at 40. Its centre is
    // 125 / 2 = 62.5 across and 40 + 2 = 42 down.
    EXPECT_EQ(c->indicatorView().frame(), Rect(0, 40, 125, 4));
    EXPECT_FLOAT_EQ(c->indicatorViewOriginalCentreX(), 62.5);
    EXPECT_FLOAT_EQ(c->indicatorViewOriginalCentreY(), 42);

    // The pages side by side, the scroll view under the tabs.
    auto* pages = c->contentScrollView();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->frame(), Rect(0, 44, 375, 667));
    EXPECT_TRUE(pages->pagingEnabled);
    EXPECT_FALSE(pages->bounces);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*c->controllers())[i]->view().frame(), Rect(375.0 * i, 0, 375, 667));
    EXPECT_EQ(pages->contentSize().width, 1125);
    EXPECT_EQ(pages->contentSize().height, c->view().bounds().height() - 44);
}

TEST_F(KSTabViewControllerTest, SwipingMovesTheIndicatorAndSelectsTheNearestPage) {
    auto c = showThree();
    struct Case {
        double x;
        std::size_t tab;
        double centreX;
    };
    // The centre follows 62.5 + x / 375 * 125. At x = 900 that is 62.5 + 300 = 362.5, and at -60
    // it is 62.5 - 20 = 42.5, so the indicator moves past the ends while the selected tab stays
    // within 0 to 2. At 187.5, exactly half a page, the next tab wins.
    std::vector<Case> cases = {
        {0, 0, 62.5},     {187, 0, 62.5 + 187.0 / 375 * 125}, {187.5, 1, 125}, {375, 1, 187.5},
        {750, 2, 312.5},  {900, 2, 362.5},                    {-60, 0, 42.5},
    };
    for (const auto& k : cases) {
        c->contentScrollView()->setContentOffset({k.x, 0});
        c->scrollViewDidScroll(*c->contentScrollView());
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c->tabs()[i]->isSelected(), i == k.tab) << k.x;
        EXPECT_NEAR(c->indicatorView().center().x, k.centreX, 1e-6) << k.x;
        EXPECT_DOUBLE_EQ(c->indicatorView().center().y, 42);
        // Scrolling moves the indicator but must not resize it.
        EXPECT_EQ(c->indicatorView().bounds().size, platform::Size(125, 4));
    }
}

TEST_F(KSTabViewControllerTest, PickingATabScrollsToItsPageAndTellsTheDelegate) {
    auto c = showThree();
    auto listener = std::make_shared<Listener>();
    c->delegate = listener;

    // The nearest invalid index on each side of 0 to 2. Both leave the selection alone and tell
    // the delegate nothing.
    for (std::int64_t bad : {std::int64_t(-1), std::int64_t(3)}) {
        c->selectTabNum(bad);
        EXPECT_EQ(c->selectedTab(), 0);
    }
    EXPECT_TRUE(listener->told.empty());

    c->selectTabNum(2);
    // The selection changes at once, while the scroll needs time to reach 2 * 375 = 750.
    EXPECT_EQ(c->selectedTab(), 2);
    advance(0.5);
    EXPECT_DOUBLE_EQ(c->contentScrollView()->contentOffset().x, 750);
    EXPECT_TRUE(c->tabs()[2]->isSelected());

    ASSERT_TRUE(TestDriver::tap(*c->tabs()[1])) << TestDriver::dump();
    advance(0.5);
    EXPECT_EQ(c->selectedTab(), 1);
    EXPECT_DOUBLE_EQ(c->contentScrollView()->contentOffset().x, 375);
    // One call for each accepted pick, whether made in code or by a tap. The scrolling that
    // follows adds none.
    EXPECT_EQ(listener->told, (std::vector<long>{2, 1}));
}

TEST_F(KSTabViewControllerTest, NoChildrenBuildNoTabsAndDivideNothing) {
    auto none = show(std::make_shared<KSTabViewController>());
    auto empty = show(std::make_shared<KSTabViewController>(std::vector<std::shared_ptr<platform::ViewController>>{}));
    for (auto* c : {none.get(), empty.get()}) {
        EXPECT_TRUE(c->tabs().empty());
        EXPECT_EQ(c->contentScrollView(), nullptr);
        EXPECT_EQ(c->selectedTab(), KSTabViewController::kNoTab);
        c->selectTabNum(0);
        EXPECT_EQ(c->selectedTab(), KSTabViewController::kNoTab);
        // The controller has no scroll view of its own here, so an outside one is passed in to
        // show that the callback copes without tabs.
        auto stray = std::make_shared<platform::ScrollView>(Rect(0, 0, 375, 600));
        stray->setContentOffset({100, 0});
        c->scrollViewDidScroll(*stray);
        c->viewWillLayoutSubviews();
    }
    // With an empty list the width stays at the full 375 instead of being divided by zero.
    EXPECT_FLOAT_EQ(empty->tabWidth(), 375);
}

TEST_F(KSTabViewControllerTest, BarCarriesTheTitleAndOpensTheCameraSettings) {
    auto c = showThree();
    auto left = c->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(left && left->customView);
    auto* title = static_cast<platform::Button*>(left->customView.get());
    EXPECT_EQ(title->titleForState(platform::StateNormal), L("app_title"));
    // The title takes half the screen's width: 375 / 2 = 187.5.
    EXPECT_EQ(title->frame().size, platform::Size(187.5, 44));
    EXPECT_FALSE(title->isUserInteractionEnabled());
    EXPECT_FALSE(nav(1).navigationBar().isTranslucent());

    auto right = c->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(right && right->customView);
    auto* settings = static_cast<platform::Button*>(right->customView.get());
    EXPECT_EQ(settings->frame().size, platform::Size(44, 44));

    // Without a settings screen to open, nothing happens; with one, it is pushed.
    settings->sendActions(platform::TouchUpInside);
    advance(0.5);
    EXPECT_EQ(nav(1).viewControllers().size(), 1u);
    auto opened = std::make_shared<ProbeScreen>(true);
    // The hook returns a screen the test already holds, so the pushed controller can be compared
    // by address.
    DDBaseScreenHooks::shared().makeCameraSettingScreen = [&] { return opened; };
    ASSERT_TRUE(TestDriver::tap(*settings)) << TestDriver::dump();
    advance(0.5);
    EXPECT_EQ(nav(1).topViewController(), opened.get());
}
