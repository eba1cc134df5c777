/*
 * These tests drive screens, containers and the application object through the public interface
 * and check the order in which their callbacks arrive. Screens append to one shared log, so a
 * single comparison covers the order across several controllers, and clearing the log between
 * steps limits the comparison to the latest step. Animated transitions are checked twice, right
 * after the call and again once advance() has carried the clock to the end, because the "did"
 * callbacks wait for the animation. Taps and drags go through TestDriver, so hit testing and
 * gesture handling take part as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemBanner.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

// A screen that writes its callbacks into a shared log.
class Screen_ : public ViewController {
public:
    // The log is held by reference, so it must outlive the screen; the tests declare it before the
    // controllers that write to it.
    Screen_(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_.push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

// Slides the presented screen in from the right and out again, as the app's animator does.
class SlideAnimator : public ViewControllerAnimatedTransitioning {
public:
    bool presenting = true;
    // The same 0.3 s is written into both animations below, so a change here has to be made there
    // too.
    double transitionDuration(TransitionContext&) override { return 0.3; }
    // Presenting adds the new view to the container and slides it in; dismissing slides the old
    // one out. Either way the transition ends when the animation's completion calls
    // completeTransition(). The context is captured as a plain pointer and so must stay alive
    // until then.
    void animateTransition(TransitionContext& ctx) override {
        double w = Screen::bounds().width;
        auto* c = &ctx;
        if (presenting) {
            View* to = ctx.viewForKey(TransitionContext::Key::To);
            // The view is moved one screen width to the right before the animation block, so this
            // jump is not animated and the slide runs from 375 to 0 on a screen 375 points wide.
            to->setTransform(AffineTransform::translation(w, 0));
            ctx.containerView().addSubview(to->sharedView());
            View::animate(0.3, [to] { to->setTransform({}); }, [c](bool) { c->completeTransition(true); });
        } else {
            View* from = ctx.viewForKey(TransitionContext::Key::From);
            View::animate(0.3, [from, w] { from->setTransform(AffineTransform::translation(w, 0)); },
                          [c](bool) { c->completeTransition(true); });
        }
    }
};

// One animator serves both directions. The direction flag is set each time the animator is handed
// out, so it is right before animateTransition() reads it.
class SlideDelegate : public ViewControllerTransitioningDelegate {
public:
    std::shared_ptr<SlideAnimator> animator = std::make_shared<SlideAnimator>();
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresented(ViewController&, ViewController&,
                                                                                         ViewController&) override {
        animator->presenting = true;
        return animator;
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissed(ViewController&) override {
        animator->presenting = false;
        return animator;
    }
};

}  // namespace

using ControllerTest = UIFixture;

TEST_F(ControllerTest, PushAndPopCallBackInThePhonesOrder) {
    Log log;
    auto a = std::make_shared<Screen_>("A", log);
    auto nav = std::make_shared<NavigationController>(a);
    showWindow(nav);
    EXPECT_EQ(log, (Log{"A.load", "A.willAppear", "A.didAppear"}));
    log.clear();

    auto b = std::make_shared<Screen_>("B", log);
    // An animated push loads the new screen and sends both "will" callbacks before it returns; the
    // "did" callbacks follow at the end of the slide.
    nav->pushViewController(b, true);
    EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear"}));
    // The new screen slides in from the right edge over 0.35 s.
    EXPECT_DOUBLE_EQ(b->view().presentation().transform.toAffine().tx, 375);
    advance(NavigationController::TransitionDuration);
    EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());
    // Once covered, the lower screen's view is taken out of the view tree, though its controller
    // stays on the stack.
    EXPECT_FALSE(a->view().superview());
    log.clear();

    // The popped controller is returned at once, while its view is still sliding out.
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    // A kept its loaded view while it was covered, so no second A.load is logged.
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear"}));
    advance(NavigationController::TransitionDuration);
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    log.clear();

    // Popping to the root skips the screens in between: they never appear.
    auto c = std::make_shared<Screen_>("C", log), d = std::make_shared<Screen_>("D", log);
    // The stack is now A, C, D. The pop returns C and D, but the log names only D and A.
    nav->pushViewController(c, false);
    nav->pushViewController(d, false);
    log.clear();
    auto removed = nav->popToRootViewController(false);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(log, (Log{"D.willDisappear", "A.willAppear", "D.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, BackButtonAndEdgeSwipePop) {
    Log log;
    auto a = std::make_shared<Screen_>("A", log);
    a->setTitle("Home");
    auto nav = std::make_shared<NavigationController>(a);
    showWindow(nav);
    auto b = std::make_shared<Screen_>("B", log);
    nav->pushViewController(b, false);
    View* back = TestDriver::find("navigation-back");
    ASSERT_TRUE(back) << TestDriver::dump();
    // The button shows a left angle mark followed by the title of the screen below, here the one
    // given to A.
    EXPECT_EQ(TestDriver::text(*back), "\u2039 Home");
    ASSERT_TRUE(TestDriver::tap(*back));
    advance(1);
    EXPECT_EQ(nav->topViewController(), a.get());

    nav->pushViewController(std::make_shared<Screen_>("C", log), false);
    // The drag starts 5 points from the left edge and runs 245 points. The later one is 250 points
    // long but starts at x 100, so it is the starting point that decides, not the length.
    TestDriver::drag({5, 300}, {250, 300});
    advance(1);
    EXPECT_EQ(nav->topViewController(), a.get());
    // A swipe that does not start at the edge does not pop.
    nav->pushViewController(std::make_shared<Screen_>("D", log), false);
    TestDriver::drag({100, 300}, {350, 300});
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(ControllerTest, OpaqueBarAndTabBarShapeTheContent) {
    Log log;
    auto a = std::make_shared<Screen_>("A", log);
    auto nav = std::make_shared<NavigationController>(a);
    // Opaque bars take room away from the content instead of lying over it, which is why the
    // frames below shrink by the bar heights.
    nav->navigationBar().setTranslucent(false);
    auto other = std::make_shared<Screen_>("O", log);
    auto tabs = std::make_shared<TabBarController>();
    tabs->tabBar().setTranslucent(false);
    tabs->setViewControllers({nav, other});
    showWindow(tabs);
    TestDriver::settle();
    EXPECT_EQ(nav->navigationBar().frame(), Rect(0, 20, 375, 44));
    // The top is 20 for the status bar plus 44 for the navigation bar, and the 49 of the tab bar
    // comes off the bottom: 667 - 64 - 49 = 554 points high.
    EXPECT_EQ(a->view().frame(), Rect(0, 64, 375, 667 - 64 - 49));
    // A pushed screen that hides the bottom bar takes the whole height.
    auto b = std::make_shared<Screen_>("B", log);
    b->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(b, false);
    TestDriver::settle();
    EXPECT_TRUE(tabs->tabBar().isHidden());
    // With the tab bar gone the height grows by 49, from 554 to 603.
    EXPECT_EQ(b->view().frame(), Rect(0, 64, 375, 667 - 64));
    nav->popViewController(false);
    TestDriver::settle();
    EXPECT_FALSE(tabs->tabBar().isHidden());
    // Without a navigation bar the content starts at y 0, below the status bar in depth rather
    // than in position, and keeps clear of the tab bar: 667 - 49 = 618. The frame is read without
    // settling first, so the layout has to be up to date when the call returns.
    nav->setNavigationBarHidden(true, false);
    EXPECT_EQ(a->view().frame(), Rect(0, 0, 375, 667 - 49));
}

TEST_F(ControllerTest, TabSwitchCallsBackAndAsksTheDelegateOnTapsOnly) {
    Log log;
    auto a = std::make_shared<Screen_>("A", log), b = std::make_shared<Screen_>("B", log);
    b->tabBarItem().setTitle("Second");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    showWindow(tabs);
    log.clear();
    // Counts the questions and the reports separately, and can refuse a tab through allow.
    struct Gate : TabBarControllerDelegate {
        bool allow = true;
        int asked = 0, told = 0;
        bool shouldSelectViewController(TabBarController&, ViewController&) override {
            ++asked;
            return allow;
        }
        void didSelectViewController(TabBarController&, ViewController&) override { ++told; }
    };
    auto gate = std::make_shared<Gate>();
    tabs->delegate = gate;
    ASSERT_TRUE(TestDriver::tapText("Second"));
    // B.load appears only now: a tab's view is not loaded until the tab is first selected.
    EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(gate->asked, 1);
    EXPECT_EQ(gate->told, 1);
    tabs->setSelectedIndex(0);  // in code: the delegate is not asked
    EXPECT_EQ(gate->asked, 1);
    // From here on the delegate refuses, so the tap must leave the first tab selected.
    gate->allow = false;
    TestDriver::tap(*tabs->tabBar().buttonAt(1));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
}

TEST_F(ControllerTest, CustomPresentationSlidesFromTheRightAndKeepsThePresenter) {
    Log log;
    auto root = std::make_shared<Screen_>("R", log);
    auto nav = std::make_shared<NavigationController>(root);
    showWindow(nav);
    log.clear();
    auto modal = std::make_shared<Screen_>("M", log);
    auto transitions = std::make_shared<SlideDelegate>();
    // Both settings are needed for the slide: the delegate supplies the animator and the style
    // keeps the presenter's view in place.
    modal->transitioningDelegate = transitions;
    modal->setModalPresentationStyle(ModalPresentationStyle::Custom);
    bool done = false;
    root->presentViewController(modal, true, [&] { done = true; });
    // The call is made on the root screen, but the presentation belongs to the navigation
    // controller that contains it.
    EXPECT_EQ(modal->presentingViewController(), nav.get());
    EXPECT_EQ(nav->presentedViewController(), modal.get());
    // A custom presentation leaves the presenting screen on screen: no disappearance for it.
    EXPECT_EQ(log, (Log{"M.load", "M.willAppear"}));
    EXPECT_DOUBLE_EQ(modal->view().presentation().transform.toAffine().tx, 375);
    // Half of the 0.3 s. The test checks only that the view is on its way, as the position depends
    // on the animation curve.
    advance(0.15);
    EXPECT_GT(modal->view().presentation().transform.toAffine().tx, 0);
    EXPECT_LT(modal->view().presentation().transform.toAffine().tx, 375);
    advance(0.15);
    // The presentation's completion runs after the animator has reported the transition complete.
    EXPECT_TRUE(done);
    EXPECT_EQ(log, (Log{"M.load", "M.willAppear", "M.didAppear"}));
    EXPECT_TRUE(root->view().window());
    log.clear();
    // Here the presented screen dismisses itself; the next test sends the same call to the
    // presenter.
    modal->dismissViewController(true);
    advance(0.15);
    EXPECT_GT(modal->view().presentation().transform.toAffine().tx, 0);
    advance(0.15);
    EXPECT_EQ(log, (Log{"M.willDisappear", "M.didDisappear"}));
    EXPECT_FALSE(modal->view().window());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, FullScreenPresentationHidesThePresenterUntilDismissed) {
    Log log;
    auto root = std::make_shared<Screen_>("R", log);
    showWindow(root);
    log.clear();
    auto modal = std::make_shared<Screen_>("M", log);
    root->presentViewController(modal, false);
    // Without animation the whole sequence is over when the call returns. Unlike the custom style,
    // full screen sends the presenter its disappearance callbacks and takes its view out of the
    // window.
    EXPECT_EQ(log, (Log{"M.load", "R.willDisappear", "M.willAppear", "R.didDisappear", "M.didAppear"}));
    EXPECT_FALSE(root->view().window());
    log.clear();
    // Dismissing through the presenter removes the screen it presents, not the presenter itself.
    root->dismissViewController(true);
    advance(0.35);
    EXPECT_EQ(log, (Log{"M.willDisappear", "R.willAppear", "M.didDisappear", "R.didAppear"}));
    EXPECT_TRUE(root->view().window());
    EXPECT_FALSE(modal->view().window());
}

TEST_F(ControllerTest, ApplicationLifeCyclePostsItsNotifications) {
    // Writes the delegate calls into a log, while the observers below collect the notifications in
    // a list of their own, so that the two orders are checked independently.
    struct D : ApplicationDelegate {
        Log& log;
        explicit D(Log& l) : log(l) {}
        bool didFinishLaunching(Application&, const nlohmann::json&) override {
            log.push_back("launch");
            return true;
        }
        void didBecomeActive(Application&) override { log.push_back("active"); }
        void didEnterBackground(Application&) override { log.push_back("background"); }
        void willEnterForeground(Application&) override { log.push_back("foreground"); }
        bool openURL(Application&, const std::string& url, const std::string&, const nlohmann::json&) override {
            log.push_back("open " + url);
            return true;
        }
    };
    Log log;
    auto& app = Application::shared();
    app.setDelegate(std::make_shared<D>(log));
    std::vector<std::string> posted;
    // The observers are registered before launch() so that the first activation is caught too.
    for (auto name : {Application::DidEnterBackgroundNotification, Application::WillEnterForegroundNotification,
                      Application::DidBecomeActiveNotification})
        NotificationCenter::defaultCenter().addObserver(this, name, [&](const Notification& n) { posted.push_back(n.name); });
    app.launch();
    app.enterBackground();
    // Coming back from the background passes through the foreground step first, so this one call
    // yields two delegate calls and two notifications.
    app.becomeActive();
    // An incoming URL goes to the delegate, whereas openURL() below sends one out of the app and
    // records it.
    EXPECT_TRUE(app.openIncomingURL("wxabc://pay"));
    EXPECT_EQ(log, (Log{"launch", "active", "background", "foreground", "active", "open wxabc://pay"}));
    EXPECT_EQ(posted, (std::vector<std::string>{Application::DidBecomeActiveNotification,
                                                Application::DidEnterBackgroundNotification,
                                                Application::WillEnterForegroundNotification,
                                                Application::DidBecomeActiveNotification}));
    // URLs for the system are recorded, never fetched.
    EXPECT_TRUE(app.openURL("prefs:root=WIFI"));
    // A refused URL returns false and leaves no trace in the recorded list.
    EXPECT_FALSE(app.openURL("unknown-scheme:x"));
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"prefs:root=WIFI"});
    // The observers hold a reference to the local list, so they have to go before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The phone leaves the app for an opened URL; here a notice over the app names the address for a
// moment and lets touches through to the screen below. A URL the system cannot open shows none.
TEST_F(ControllerTest, AnOpenedURLIsNamedInANoticeThatLetsTouchesThrough) {
    struct Case {
        const char* url;
        const char* title;  // none: no notice
    };
    // The second address has its scheme in capitals: the scheme must be matched without regard to
    // case.
    const Case cases[] = {
        {"https://store.example/item?id=7", "Opens in the browser"},
        {"HTTP://store.example/", "Opens in the browser"},
        {"prefs:root=WIFI", "Opens outside the app"},
        {"unknown-scheme:x", nullptr},
    };
    // Opening succeeds even without a window; just the notice is left out.
    EXPECT_TRUE(Application::shared().openURL("https://no.window.example/"));
    EXPECT_FALSE(SystemBanner::current()) << "no window to show it in";
    showWindow();
    // Full width and from y 20 to 80, so that the button lies where the notice appears. The
    // overlap is checked below, as the tap would prove nothing without it.
    auto under = std::make_shared<Button>(ButtonType::Custom, Rect(0, 20, 375, 60));
    int taps = 0;
    under->addAction(TouchUpInside, [&](Control&) { ++taps; });
    window->addSubview(under);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A case without a title expects a refusal as well as no notice.
        EXPECT_EQ(Application::shared().openURL(c.url), c.title != nullptr);
        advance(0.3);
        auto notice = SystemBanner::current();
        if (!c.title) {
            EXPECT_FALSE(notice);
            continue;
        }
        ASSERT_TRUE(notice);
        EXPECT_TRUE(TestDriver::isVisible(*notice));
        EXPECT_EQ(notice->titleLabel().text(), c.title);
        EXPECT_EQ(TestDriver::text(*TestDriver::find("system-banner-detail")), c.url);
        EXPECT_FALSE(notice->frame().intersection(under->frame()).isEmpty()) << "the notice lies over the button";
        // The counter runs on over the cases, so each one compares with its own starting value.
        const int before = taps;
        ASSERT_TRUE(TestDriver::tap(*under));
        EXPECT_EQ(taps, before + 1);
        // After the showing time and the fade, the notice must be gone both as the current one and
        // from the view tree. The local pointer still holds the object, so it is removal that is
        // tested, not destruction.
        advance(SystemBanner::ShowSeconds + SystemBanner::FadeSeconds);
        EXPECT_FALSE(SystemBanner::current());
        EXPECT_FALSE(TestDriver::find("system-banner"));
    }
    // A second URL while a notice shows replaces it.
    Application::shared().openURL("https://one.example/");
    Application::shared().openURL("https://two.example/");
    advance(0.3);
    ASSERT_TRUE(SystemBanner::current());
    EXPECT_EQ(SystemBanner::current()->detailLabel().text(), "https://two.example/");
    // The first notice's text must be gone at once, not fading out beside the second.
    EXPECT_EQ(TestDriver::findAllByText("https://one.example/").size(), 0u);
    advance(SystemBanner::ShowSeconds + SystemBanner::FadeSeconds);
    EXPECT_FALSE(SystemBanner::current());
}
