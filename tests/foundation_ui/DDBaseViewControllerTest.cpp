/*
 * Puts probe screens on the tabs' navigation stacks and checks how their base class answers
 * navigation taps, camera events, network changes, a lost link and refused photo access. A test
 * usually selects a tab, places a screen, lets the layout settle, posts an event and then moves
 * the time on with advance(), because timers and animations finish only then. The probe counts
 * what it hears, and the shared hooks let a test choose the answers of the camera and album
 * checks. Hooks, stored defaults, the system version and the toast view are shared state, so the
 * tests set what they depend on.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ScreensFixture.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/LGTipsView.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/Device.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TestDriver.h"

using platform::TestDriver;

namespace {

class DDBaseViewControllerTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // The tabs must stand before a test calls select() or nav().
        installTabs();
    }

    // Looks at direct subviews only, so an indicator inside a nested box is not counted for the
    // outer view.
    std::size_t hudsIn(platform::View& v) {
        std::size_t n = 0;
        for (auto& s : v.subviews())
            if (dynamic_cast<platform::ProgressHUD*>(s.get())) ++n;
        return n;
    }

    // The cast is unchecked: a left item must have been placed first, and its custom view must be
    // a button.
    platform::Button& leftButton(DDBaseViewController& s) {
        return static_cast<platform::Button&>(*s.baseButtonItemLeft()->customView);
    }
};

}  // namespace

// The button's tag decides what a tap does: -1001 goes back one screen, -1002 goes to the root,
// and 0 leaves the stack alone. Starting from three screens that leaves 2, 1 and 3. The dismiss
// tag, -1003, needs a presented screen and has its own test below.
TEST_F(DDBaseViewControllerTest, NavigationButtonTagsPickBackBackToRootOrDismiss) {
    struct Case {
        const char* name;
        std::function<void(DDBaseViewController&)> place;
        int tag;
        std::size_t stackAfterTap;  // of the tab's stack root, A, B
        const char* id;             // the standard buttons answer to one name a script can tap
    };
    std::vector<Case> cases = {
        {"back", [](DDBaseViewController& s) { s.baseSetDefaultNavLeftButtonIsBack(); }, -1001, 2, "nav.back"},
        {"back with title", [](DDBaseViewController& s) { s.baseSetDefaultNavLeftButtonIsBackWithTitle("Album"); }, -1001, 2,
         "nav.back"},
        {"back to root", [](DDBaseViewController& s) { s.baseSetDefaultNavLeftButtonIsBackToRoot(); }, -1002, 1, "nav.back"},
        {"title, tag 0", [](DDBaseViewController& s) { s.baseSetDefaultNavLeftButtonWithTitle("Edit"); }, 0, 3, ""},
        {"image, tag 0", [](DDBaseViewController& s) { s.baseSetDefaultNavLeftButtonWithImageName("back_button"); }, 0, 3, ""},
    };
    select(1);
    for (const auto& c : cases) {
        // A row may pop its screens, so the next one gets new ones on top of the tab's own root.
        auto a = std::make_shared<ProbeScreen>(), b = std::make_shared<ProbeScreen>();
        nav(1).setViewControllers({nav(1).viewControllers().front(), a, b}, false);
        TestDriver::settle();
        c.place(*b);
        platform::Button& button = leftButton(*b);
        EXPECT_EQ(button.tag(), c.tag) << c.name;
        EXPECT_EQ(button.accessibilityIdentifier(), c.id) << c.name;
        // Placed as the single left item behind a negative spacer, and the swipe back still works.
        const auto& items = b->navigationItem().leftBarButtonItems();
        ASSERT_EQ(items.size(), 2u) << c.name;
        EXPECT_TRUE(items[0]->isFixedSpace);
        EXPECT_EQ(items[0]->width, -3);
        EXPECT_EQ(items[1], b->baseButtonItemLeft());
        ASSERT_NE(nav(1).interactivePopGestureRecognizer(), nullptr);
        EXPECT_TRUE(nav(1).interactivePopGestureRecognizer()->isEnabled());
        // The screen has several base classes, so the cast picks the delegate part whose address
        // can be compared with the stored pointer.
        EXPECT_EQ(nav(1).interactivePopGestureRecognizer()->delegate.lock().get(),
                  static_cast<platform::GestureRecognizerDelegate*>(b.get()));

        // A row without an identifier has nothing to look up by name, so its button is tapped
        // directly.
        if (*c.id) {
            ASSERT_TRUE(TestDriver::tapIdentifier(c.id)) << c.name << "\n" << TestDriver::dump();
        } else {
            ASSERT_TRUE(TestDriver::tap(button)) << c.name << "\n" << TestDriver::dump();
        }
        // The stack is counted after the time an animated pop needs.
        advance(0.5);
        EXPECT_EQ(nav(1).viewControllers().size(), c.stackAfterTap) << c.name;
    }
}

TEST_F(DDBaseViewControllerTest, DismissTagClosesThePresentedScreenAndEmptyButtonsDoNothing) {
    select(1);
    auto shown = std::make_shared<ProbeScreen>();
    // The screen is presented inside a navigation controller, so the dismiss button has to close
    // the whole holder and not just pop its one screen.
    auto holder = std::make_shared<KSBaseNavigationController>(shown);
    nav(1).presentViewController(holder, false);
    advance(0.5);
    ASSERT_NE(holder->presentingViewController(), nullptr);

    // A 10 x 10 left button without an action hides the back button; the right items clear.
    shown->baseSetDefaultNavLeftButtonIsEmpty();
    auto& empty = static_cast<platform::Button&>(*shown->baseButtonItemLeft()->customView);
    EXPECT_EQ(empty.frame(), platform::Rect(0, 0, 10, 10));
    EXPECT_FALSE(empty.hasActions(platform::TouchUpInside));
    EXPECT_TRUE(empty.accessibilityIdentifier().empty());
    // A real button is placed first, so that the empty one below has something to clear.
    shown->baseSetDefaultNavRightButtonWithTitle("Save");
    EXPECT_EQ(shown->navigationItem().rightBarButtonItems().size(), 2u);
    shown->baseSetDefaultNavRightButtonIsEmpty();
    EXPECT_TRUE(shown->navigationItem().rightBarButtonItems().empty());

    shown->baseSetDefaultNavLeftButtonIsDismiss();
    EXPECT_EQ(leftButton(*shown).tag(), -1003);
    ASSERT_TRUE(TestDriver::tapIdentifier("nav.back")) << TestDriver::dump();
    advance(0.5);
    EXPECT_EQ(holder->presentingViewController(), nullptr);
    // Both the link to the presenter and the appearance state are checked: the holder must be let
    // go and also have finished disappearing.
    EXPECT_EQ(holder->appearance(), platform::ViewController::Appearance::Disappeared);
}

TEST_F(DDBaseViewControllerTest, HearsCameraEventsAndNetworkChangesOnlyWhileVisible) {
    select(1);
    auto screen = std::make_shared<ProbeScreen>();
    auto unseen = std::make_shared<ProbeScreen>();  // never shown: never hears anything
    push(1, screen);
    EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::LightContent);
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), platform::OrientationMaskPortrait);

    // The two events are posted as a pair, so both counters should move together while the screen
    // is visible and stand still while it is not.
    auto postBoth = [] {
        postCameraEvent("2001", "0");
        postNetworkChanged();
    };
    postBoth();
    EXPECT_EQ(screen->cameraEvents, 1);
    EXPECT_EQ(screen->networkChanges, 1);

    // Covered by another screen of its stack: deaf until it shows again.
    auto over = std::make_shared<ProbeScreen>();
    push(1, over);
    postBoth();
    EXPECT_EQ(screen->cameraEvents, 1);
    // The covering screen hears the same event, which shows that it was delivered and that the
    // lower screen was deaf to it.
    EXPECT_EQ(over->cameraEvents, 1);
    nav(1).popViewController(false);
    TestDriver::settle();
    postBoth();
    EXPECT_EQ(screen->cameraEvents, 2);
    EXPECT_EQ(screen->networkChanges, 2);

    // Another tab selected: deaf as well.
    select(0);
    postBoth();
    EXPECT_EQ(screen->cameraEvents, 2);
    EXPECT_EQ(screen->networkChanges, 2);
    select(1);
    postBoth();
    // Three of the five posts reached this screen: the first, the one after the pop and the one
    // after its tab came back.
    EXPECT_EQ(screen->cameraEvents, 3);
    EXPECT_EQ(unseen->cameraEvents + unseen->networkChanges, 0);
}

// Any camera event or a lost link ends the overlay at once, even another report with the same
// command number. Without one the timer ends it after 15 s: the checks then fall at 3 s, 14.99 s
// and 15.01 s.
TEST_F(DDBaseViewControllerTest, BusyCameraOverlayLastsUntilTheNextEventOrFifteenSeconds) {
    struct Case {
        const char* name;
        std::function<void()> next;  // 3 s after the busy report; empty: none
        double goneAt;               // seconds after the busy report
    };
    std::vector<Case> cases = {
        {"done", [] { postCameraEvent("3020", "9"); }, 3},
        {"done with failure", [] { postCameraEvent("3020", "-9"); }, 3},
        {"another report", [] { postCameraEvent("3020", "5"); }, 3},
        {"another command", [] { postCameraEvent("2001", "0"); }, 3},
        {"link lost", [] { postConnectFailed(); }, 3},
        {"no further event", nullptr, 15},
    };
    select(1);
    auto screen = std::make_shared<ProbeScreen>();
    push(1, screen);
    // The rows share one screen. The 20 s at the end of a row run past the 15 s timer of its busy
    // report, so a timer left over from one row can't end the overlay of the next.
    for (const auto& c : cases) {
        postCameraEvent("3020", "8");
        ASSERT_EQ(overlaysInWindow(), 1u) << c.name;
        // The overlay sits in the window and not in the screen's view, so it covers the navigation
        // and tab bars too.
        EXPECT_EQ(screen->tipsView()->superview(), window.get());
        EXPECT_EQ(screen->tipsView()->labelTip().text(), L("app_camera_recording_wait"));
        EXPECT_EQ(screen->tipsView()->frame(), platform::Rect(0, 0, 375, 667));
        advance(3);
        if (c.next) c.next();
        EXPECT_EQ(overlaysInWindow(), c.goneAt <= 3 ? 0u : 1u) << c.name;
        advance(c.goneAt - 3 - 0.01);
        EXPECT_EQ(overlaysInWindow(), c.goneAt <= 3 ? 0u : 1u) << c.name;
        advance(0.02);
        EXPECT_EQ(overlaysInWindow(), 0u) << c.name;
        // Nothing brings it back later.
        advance(20);
        EXPECT_EQ(overlaysInWindow(), 0u) << c.name;
    }
}

// The second report comes at 10 s, and its own 15 s would last until 25 s. The checks at 14.99 s
// and 15.01 s show that the first timer ends the overlay all the same, and the last wait runs past
// 25 s to see that nothing follows.
TEST_F(DDBaseViewControllerTest, SecondBusyReportShowsTheOverlayAgainUntilTheFirstTimer) {
    select(1);
    auto screen = std::make_shared<ProbeScreen>();
    push(1, screen);
    postCameraEvent("3020", "8");
    advance(10);
    postCameraEvent("3020", "8");
    EXPECT_EQ(overlaysInWindow(), 1u);
    // The first report's timer is not replaced by the second's: it ends the overlay at 15 s.
    advance(4.99);
    EXPECT_EQ(overlaysInWindow(), 1u);
    advance(0.02);
    EXPECT_EQ(overlaysInWindow(), 0u);
    advance(10);
    EXPECT_EQ(overlaysInWindow(), 0u);

    // With the configuration record's isnotNeedCover the overlay never shows.
    DDUserData::sharedAPPConfig().setIsnotNeedCover(true);
    postCameraEvent("3020", "8");
    EXPECT_EQ(overlaysInWindow(), 0u);
}

TEST_F(DDBaseViewControllerTest, BusyCameraClosesOpenBlockAlertsAndSheetsWithoutRunningTheirBlocks) {
    select(1);
    auto screen = std::make_shared<ProbeScreen>();
    push(1, screen);
    // All the blocks raise the same counter, so a zero at the end covers both views and all their
    // buttons.
    int ran = 0;
    auto alert = DDAlertView::alertViewWithTitle(
        "Delete", "Sure?", [&] { ++ran; }, std::string("Cancel"), [&](int) { ++ran; }, {"OK"});
    alert->show();
    auto sheet = DDActionSheet::actionSheetWithTitle(
        "Share", [&] { ++ran; }, std::string("Cancel"), nullptr, std::nullopt, [&](int) { ++ran; }, {"Mail"});
    sheet->showInView(screen->view());
    // Both views must really be up before the report arrives, or their absence afterwards would
    // prove nothing.
    TestDriver::settle();
    ASSERT_TRUE(alert->isVisible());
    ASSERT_TRUE(sheet->isVisible());

    postCameraEvent("3020", "8");
    // The dismissals get time to finish before the views are checked.
    advance(1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_EQ(ran, 0);
}

// The reaction has two separate parts. The toast depends on the screen's class alone, while the
// pop and the disconnect need a screen that is bound to the camera and also lies deeper than its
// stack's root. A bound screen at the root therefore shows the toast and stays connected.
TEST_F(DDBaseViewControllerTest, LostLinkToastsAndSendsDeepCameraBoundScreensToTheirRoot) {
    struct Case {
        const char* name;
        bool cameraBound;
        bool toast;  // the screen's class shows the base's toast
        bool pushed; // deeper than the root of its stack
        bool expectPopAndDisconnect;
    };
    std::vector<Case> cases = {
        {"camera-bound, pushed", true, true, true, true},
        {"camera-bound, root of its stack", true, true, false, false},
        {"ordinary screen, pushed", false, true, true, false},
        {"live view or album root", false, false, false, false},
    };
    int disconnects = 0;
    // The hook replaces the real disconnect with a counter. It holds the counter by reference, so
    // setting it to zero for each row is enough.
    DDBaseScreenHooks::shared().cameraDisconnect = [&] { ++disconnects; };
    select(3);
    for (const auto& c : cases) {
        disconnects = 0;
        // The shared toast view is dropped so that a toast from the row before is not counted for
        // this one.
        QuickNoteView::resetShared();
        auto screen = std::make_shared<ProbeScreen>(c.cameraBound, c.toast);
        if (c.pushed)
            nav(3).setViewControllers({std::make_shared<ProbeScreen>(), screen}, false);
        else
            nav(3).setViewControllers({screen}, false);
        TestDriver::settle();

        postConnectFailed();
        // The probe is told of the failure in each row, also where the base class does nothing
        // more.
        EXPECT_EQ(screen->connectFailures, 1) << c.name;
        EXPECT_EQ(toasts(), c.toast ? std::vector<std::string>{L("app_disconnect_camera")} : std::vector<std::string>{})
            << c.name;
        advance(1);
        EXPECT_EQ(disconnects, c.expectPopAndDisconnect ? 1 : 0) << c.name;
        // One screen is left when the stack was popped or had just one from the start; an ordinary
        // pushed screen keeps both.
        EXPECT_EQ(nav(3).viewControllers().size(), c.expectPopAndDisconnect || !c.pushed ? 1u : 2u) << c.name;
        // A lost link keeps the user on the same tab, unlike leaving the camera's WiFi, which
        // switches tabs.
        EXPECT_EQ(tabs->selectedIndex(), 3u) << c.name;
        advance(5);  // the toast goes
    }
}

TEST_F(DDBaseViewControllerTest, LeavingTheCameraWiFiSendsCameraBoundScreensBackToTheLiveView) {
    struct Case {
        bool onCameraWiFi;
        bool linkMadeThisRun;
        bool cameraBound;
    };
    // The loops build all eight combinations. Just one of them acts: another WiFi, a link made in
    // this run and a screen bound to the camera.
    std::vector<Case> cases;
    for (bool wifi : {false, true})
        for (bool made : {false, true})
            for (bool bound : {false, true}) cases.push_back({wifi, made, bound});
    for (const auto& c : cases) {
        const std::string name = std::string("wifi ") + (c.onCameraWiFi ? "camera" : "other") + ", link " +
                                 (c.linkMadeThisRun ? "made" : "not made") + (c.cameraBound ? ", bound" : ", ordinary");
        DDBaseScreenHooks::shared().cameraWiFiCheck = [&] { return c.onCameraWiFi; };
        // The flag is stored in the user defaults and outlasts a row, so it is written for false
        // as well as for true.
        KSUserDefaultsUtils::saveBoolValue(c.linkMadeThisRun, DDBaseViewController::kStartCameraSuccessKey);
        // The row that acts leaves tab 2 selected, so tab 3 is chosen again before each row.
        select(3);
        auto screen = std::make_shared<ProbeScreen>(c.cameraBound);
        nav(3).setViewControllers({std::make_shared<ProbeScreen>(), screen}, false);
        TestDriver::settle();

        postNetworkChanged();
        advance(1);
        const bool acts = !c.onCameraWiFi && c.linkMadeThisRun && c.cameraBound;
        // The screen hears the change in all eight cases; what differs is whether it leaves.
        EXPECT_EQ(screen->networkChanges, 1) << name;
        // When it acts, tab 2 is selected and the old tab's stack is also emptied down to its
        // root, so coming back does not show the bound screen.
        EXPECT_EQ(tabs->selectedIndex(), acts ? 2u : 3u) << name;
        EXPECT_EQ(nav(3).viewControllers().size(), acts ? 1u : 2u) << name;
    }
}

TEST_F(DDBaseViewControllerTest, OneWaitingIndicatorAtATime) {
    select(1);
    auto screen = std::make_shared<ProbeScreen>();
    push(1, screen);
    screen->showHttpWaiting();
    auto first = screen->hud();
    screen->showHttpWaiting();
    // A second request while one is up keeps the same indicator, so a single hide is enough to
    // clear it.
    EXPECT_EQ(screen->hud(), first);
    EXPECT_EQ(hudsIn(screen->view()), 1u);
    EXPECT_EQ(first->labelText(), L("app_wait"));
    EXPECT_EQ(first->frame(), screen->view().bounds());
    screen->hideWaiting();
    // The screen lets go of the indicator at once, but the view itself stays until its animation
    // has run, which is why the subviews are counted after 0.5 s.
    EXPECT_EQ(screen->hud(), nullptr);
    advance(0.5);
    EXPECT_EQ(hudsIn(screen->view()), 0u);
    screen->hideWaiting();  // nothing to hide

    // An indicator asked for with a view while one is up replaces it instead of leaving it
    // behind, covering the screen with nothing left to hide it.
    auto box = std::make_shared<platform::View>(platform::Rect(20, 20, 100, 50));
    screen->view().addSubview(box);
    screen->showWaiting("Loading");
    screen->showWaitingWithView("Saving", *box);
    EXPECT_EQ(hudsIn(screen->view()), 1u);
    EXPECT_EQ(screen->hud()->labelText(), "Saving");
    // The indicator takes the size of the box but is added to the screen's own view, where the
    // count above finds it.
    EXPECT_EQ(screen->hud()->frame().size, box->bounds().size);
    screen->hideWaiting();
    advance(0.5);
    EXPECT_EQ(hudsIn(screen->view()), 0u);

    screen->showWaitingInView("In the box", *box);
    // This variant does put the indicator inside the given view, so hudsIn() on the screen's view
    // would not see it.
    EXPECT_EQ(screen->hud()->superview(), box.get());
}

// From system version 8.0 on, the alert has a second button that opens the settings; 8.0 is in the
// table because it is the first such version. On 7.1 there is a different message and just the one
// button.
TEST_F(DDBaseViewControllerTest, PhotoAccessRefusedShowsTheAlertOfTheSystemVersion) {
    struct Case {
        std::string version;
        std::string message, cancel;
        std::vector<std::string> others;
    };
    std::vector<Case> cases = {
        {"9.3", L("album_deny_alert_and_open_setting"), L("app_cancel"), {L("albun_go_now")}},
        {"8.0", L("album_deny_alert_and_open_setting"), L("app_cancel"), {L("albun_go_now")}},
        {"7.1", L("album_deny_alert"), L("album_do_not_go"), {}},
    };
    select(1);
    auto screen = std::make_shared<ProbeScreen>();
    push(1, screen);

    // Granted: true and no alert.
    EXPECT_TRUE(screen->hasAlbumAccessRight());
    EXPECT_EQ(TestDriver::findOfType<DDAlertView>(), nullptr);

    // The check is replaced after the granted case, which relies on the answer that was in place
    // before.
    DDBaseScreenHooks::shared().albumAccessCheck = [] { return false; };
    for (const auto& c : cases) {
        platform::Device::setSystemVersion(c.version);
        // The answer is false right away: the call does not wait for the user to close the alert.
        EXPECT_FALSE(screen->hasAlbumAccessRight()) << c.version;
        TestDriver::settle();
        // The search returns a plain pointer, which is good only until the alert is closed, so it
        // is fetched again in each row.
        auto* alert = TestDriver::findOfType<DDAlertView>();
        ASSERT_NE(alert, nullptr) << c.version;
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), c.message);
        // One cancel button plus the others makes 2 buttons for 9.3 and 8.0, and 1 for 7.1.
        ASSERT_EQ(alert->numberOfButtons(), 1 + static_cast<int>(c.others.size()));
        EXPECT_EQ(alert->buttonTitle(alert->cancelButtonIndex()), c.cancel);
        if (!c.others.empty()) {
            EXPECT_EQ(alert->buttonTitle(alert->firstOtherButtonIndex()), c.others[0]);
            alert->clickButton(alert->firstOtherButtonIndex());
            // The last opened address is read, because the list keeps growing over the rows.
            EXPECT_EQ(platform::Application::shared().openedURLs().back(), platform::Application::OpenSettingsURLString);
        } else {
            alert->clickButton(alert->cancelButtonIndex());
        }
        advance(1);
        // The alert must be gone before the next row, or the search by type could find the old one
        // and check its texts.
        EXPECT_EQ(TestDriver::findOfType<DDAlertView>(), nullptr);
    }
}
