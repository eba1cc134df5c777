// The UI script runner against a small stand-in app (a tab bar of three screens) on the
// virtual clock: each step, the messages a person reads, and the exit status.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/ScriptHost.h"
#include "host/ScriptRunner.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ExternalImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/MainWindowDelegate.h"
#include "support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using platform::Rect;

// The stand-in app: tab 0 has a label, buttons (one answering to a localized key, one
// covered, one hidden, one disabled for the first 2 s, one that switches the tab bar off for
// 2 s, a back button with an identifier of its own), a text field (its return key says
// "Returned") and, 3 s after launch, "Connected"; tab 1 a label, a picture that shows 2 s
// after launch, a second picture under a waiting indicator that fades out from 3 s, a label
// that slides for a second when "Slide" is tapped, a spinner that turns without end and a dot
// that starts to pulse, a fade begun again at each end, when "Pulse" is tapped; tab 2 three
// pages side by side above a narrow list at the left; tab 3 a navigation stack of screens of
// one colour each: green, whose "Open" pushes a blue one, whose "Next" pushes a red one.
struct StandInDelegate : testing_support::MainWindowDelegate {
    // Screenshots are searched for these exact values, and the mid-push test also spells out green
    // and blue as plain pixel numbers, so a change here must be made there too. The three must
    // stay distinct, since a test tells the screens of the stack apart by colour alone.
    static inline const platform::Color kGreen = platform::Color::rgb255(0, 160, 0);
    static inline const platform::Color kBlue = platform::Color::rgb255(0, 0, 200);
    static inline const platform::Color kRed = platform::Color::rgb255(200, 0, 0);

    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<platform::NavigationController> stack;
    // Owns the closure that starts one fade. The closure itself keeps only a weak pointer back to
    // it, so the pulsing ends with this delegate.
    std::shared_ptr<std::function<void()>> pulse;
    std::shared_ptr<platform::Label> status;
    std::shared_ptr<platform::ScrollView> pages;
    std::shared_ptr<platform::ScrollView> list;
    std::shared_ptr<platform::TextField> field;
    // Counts taps that reached "next" on tab 0, so a test can prove that steps after a failure or
    // a stop did not run.
    int nextTaps = 0;

    // The title becomes the text on the tab bar, which scripts can tap ("Album") and which the
    // runner lists when a step finds nothing.
    static std::shared_ptr<platform::ViewController> page(const std::string& title) {
        auto vc = std::make_shared<platform::ViewController>();
        vc->tabBarItem().setTitle(title);
        return vc;
    }

    // The identifier is what a script names as id:..., the title what it names in quotes, so a
    // button made here can be reached both ways.
    static std::shared_ptr<platform::Button> button(const std::string& title, const std::string& id, Rect frame) {
        auto b = std::make_shared<platform::Button>(platform::ButtonType::System, frame);
        b->setTitle(title);
        b->setAccessibilityIdentifier(id);
        return b;
    }

    // A screen of one colour under a title, with a button low on it.
    static std::shared_ptr<platform::ViewController> colouredScreen(const std::string& title, platform::Color colour,
                                                                    std::shared_ptr<platform::Button> button) {
        auto vc = std::make_shared<platform::ViewController>();
        vc->setTitle(title);
        // The colour has to cover the whole view: the push tests sample a wide band of it and
        // count every pixel that differs.
        vc->view().setBackgroundColor(colour);
        vc->view().addSubview(std::move(button));
        return vc;
    }

    void fillStack() {
        // The buttons start at 480 points, just under the sampled band that ends at 470, so
        // nothing but the background colour falls inside the band. Moving them up would break the
        // pixel counts.
        const Rect low(20, 480, 120, 44);
        auto next = button("Next", "pushed.next", low);
        auto blue = colouredScreen("Camera Wi-Fi", kBlue, next);
        // Captures this rather than the stack, because the stack is only made at the end of this
        // method; the pointer is read when the button is tapped. A new red screen is built for
        // each tap.
        next->addAction(platform::TouchUpInside, [this](platform::Control&) {
            stack->pushViewController(
                colouredScreen("Third", kRed, button("Done", "third.done", Rect(20, 480, 120, 44))), true);
        });
        auto open = button("Open", "open", low);
        // The blue screen is built once and kept by this action, so every tap on "Open" pushes the
        // same controller again. It has to be off the stack by then, which the push test ensures
        // by popping to the root before each case.
        open->addAction(platform::TouchUpInside,
                        [this, blue](platform::Control&) { stack->pushViewController(blue, true); });
        stack = std::make_shared<platform::NavigationController>(colouredScreen("Settings", kGreen, open));
        stack->tabBarItem().setTitle("Settings");
    }

    // An endless spinner and a dot that pulses, once asked, without settling.
    void addMovers(platform::View& v) {
        auto spinner = std::make_shared<platform::View>(Rect(300, 400, 20, 20));
        spinner->setBackgroundColor(kRed);
        auto turn = platform::BasicAnimation::make("transform.rotation.z");
        // About one full turn (two pi) each second. With an infinite repeat count the animation
        // has no end, so a screenshot that waited for it could not be taken.
        turn->toValue = 6.283;
        turn->duration = 1;
        turn->repeatCount = INFINITY;
        spinner->layer().addAnimation(turn, "turn");
        v.addSubview(spinner);
        auto dot = std::make_shared<platform::View>(Rect(300, 340, 30, 30));
        dot->setAccessibilityIdentifier("pulsing");
        dot->setBackgroundColor(kBlue);
        v.addSubview(dot);
        pulse = std::make_shared<std::function<void()>>();
        // The closure is stored in the very object it calls again. A shared pointer captured here
        // would make it own itself and it would never be freed.
        std::weak_ptr<std::function<void()>> again = pulse;
        *pulse = [dot, again] {
            auto fade = platform::BasicAnimation::make("opacity");
            // One fade is finite, half a second with no repeat count, unlike the spinner. To the
            // runner it looks like movement that will end, yet the next one starts as it does, so
            // the screen stays unsettled until the 10 s limit.
            fade->fromValue = 1.0;
            fade->toValue = 0.2;
            fade->duration = 0.5;
            fade->onStop = [again](bool finished) {
                // Locking keeps the closure alive while it runs. The chain goes on only after a
                // fade that ran to its end; one that was cut short, or whose delegate is gone,
                // starts no other.
                if (auto next = again.lock(); next && finished) (*next)();
            };
            dot->layer().addAnimation(fade, "pulse");
        };
        auto start = button("Pulse", "pulse", Rect(160, 340, 120, 44));
        start->addAction(platform::TouchUpInside, [this](platform::Control&) { (*pulse)(); });
        v.addSubview(start);
    }

    // Builds the whole app in one go and posts the delayed changes. Their delays count from launch
    // on the virtual clock, and the expected "1s 2s" marks in the script cases depend on them, so
    // a changed delay needs its cases changed as well.
    bool didFinishLaunching(platform::Application&, const nlohmann::json&) override {
        mainWindow = std::make_shared<platform::Window>();
        tabs = std::make_shared<platform::TabBarController>();
        auto square = page("Square"), album = page("Album"), live = page("Live");
        // Must come before the tab bar gets its controllers, because it creates the stack that
        // becomes tab 3.
        fillStack();
        tabs->setViewControllers({square, album, live, stack});
        mainWindow->setRootViewController(tabs);
        mainWindow->makeKeyAndVisible();

        platform::View& v = square->view();
        // Serves as the witness for taps on this screen: the actions each write a different text
        // here, and the scripts then expect that text at once.
        status = std::make_shared<platform::Label>(Rect(20, 40, 300, 30));
        status->setText("Square page");
        v.addSubview(status);
        auto next = button("Next", "next", Rect(20, 100, 120, 44));
        next->addAction(platform::TouchUpInside, [this](platform::Control&) {
            ++nextTaps;
            status->setText("Tapped");
        });
        v.addSubview(next);
        // The title comes from the same string table that a script's key:app_confirm is looked up
        // in, so the case holds whatever the text is in the current language.
        auto confirm = button(platform::Localization::string("app_confirm"), "confirm", Rect(160, 100, 120, 44));
        confirm->addAction(platform::TouchUpInside, [this](platform::Control&) { status->setText("Confirmed"); });
        v.addSubview(confirm);
        field = std::make_shared<platform::TextField>(Rect(20, 160, 200, 30));
        field->setAccessibilityIdentifier("name");
        // Fires when the return key ends the editing, which is how "type return" shows up as
        // "Returned". After that no field is being edited, and a second "type return" fails.
        field->addAction(platform::EditingDidEndOnExit, [this](platform::Control&) { status->setText("Returned"); });
        v.addSubview(field);
        v.addSubview(button("Covered", "covered", Rect(20, 220, 120, 44)));
        // Added after the button and larger than it on all sides (10 to 210 across against 20 to
        // 140, 210 to 280 down against 220 to 264), so a touch on "Covered" lands on this view.
        // Being a plain View without an identifier, it is reported as "covered by View".
        v.addSubview(std::make_shared<platform::View>(Rect(10, 210, 200, 70)));
        auto hidden = button("Hidden", "hidden", Rect(20, 300, 120, 44));
        hidden->setHidden(true);
        v.addSubview(hidden);
        auto later = button("Later", "later", Rect(230, 300, 120, 44));
        // Visible but disabled, so the runner finds it and has to wait: a plain tap succeeds after
        // the 2 s mark, while one limited to 1 s gives up and names the disabled button.
        later->setEnabled(false);
        later->addAction(platform::TouchUpInside, [this](platform::Control&) { status->setText("Later tapped"); });
        v.addSubview(later);
        platform::RunLoop::main().postAfter(std::chrono::seconds(2), [later] { later->setEnabled(true); });
        auto lock = button("Lock", "lock", Rect(230, 220, 120, 44));
        lock->addAction(platform::TouchUpInside, [this](platform::Control&) {
            // Only the tab bar stops taking touches; the rest of the screen still works. The 2 s
            // here run from the tap, not from launch, so "tab 1" right after it goes through at
            // its own 2 s mark.
            tabs->tabBar().setUserInteractionEnabled(false);
            platform::RunLoop::main().postAfter(std::chrono::seconds(2),
                                                [this] { tabs->tabBar().setUserInteractionEnabled(true); });
        });
        v.addSubview(lock);
        // Scripts ask for id:nav.back and must reach this button although its identifier is a
        // different one. Tab 2 has no such button, and the same step fails there.
        auto back = button("Back", "square.back", Rect(230, 420, 120, 44));
        back->addAction(platform::TouchUpInside, [this](platform::Control&) { status->setText("Went back"); });
        v.addSubview(back);
        // The scripts look for "Connected" alone, so this text also checks that a part of a label
        // is enough for a match.
        platform::RunLoop::main().postAfter(std::chrono::seconds(3), [&v] {
            auto connected = std::make_shared<platform::Label>(Rect(20, 360, 300, 30));
            connected->setText("Camera Connected");
            v.addSubview(connected);
        });

        auto albumLabel = std::make_shared<platform::Label>(Rect(20, 40, 300, 30));
        albumLabel->setText("Album page");
        album->view().addSubview(albumLabel);
        auto picture = std::make_shared<platform::ExternalImageView>(Rect(20, 100, 160, 90));
        picture->setAccessibilityIdentifier("picture");
        album->view().addSubview(picture);
        // Its first frame comes after 1 s, under a placeholder that goes after 2 s.
        auto placeholder = std::make_shared<platform::View>(picture->bounds());
        placeholder->setBackgroundColor(platform::Color::blackColor());
        picture->addSubview(placeholder);
        platform::RunLoop::main().postAfter(std::chrono::seconds(1), [picture] {
            picture->present(std::make_shared<const platform::Image>(16, 9));
        });
        platform::RunLoop::main().postAfter(std::chrono::seconds(2), [placeholder] { placeholder->removeFromSuperview(); });
        auto waited = std::make_shared<platform::ExternalImageView>(Rect(200, 100, 160, 90));
        waited->setAccessibilityIdentifier("waited-picture");
        // Has its image from the start, so the waiting indicator alone can keep it from counting
        // as painted.
        waited->present(std::make_shared<const platform::Image>(16, 9));
        album->view().addSubview(waited);
        // Reaches 10 points beyond the picture on every side and is added after it, so it covers
        // the picture completely.
        auto waiting = std::make_shared<platform::ProgressHUD>(Rect(190, 90, 180, 110));
        album->view().addSubview(waiting);
        waiting->setLabelText("Please wait");
        waiting->show(false);
        // The hiding is animated, so at 3.1 s the indicator is still fading and still covers the
        // picture. It has to be gone before 4 s, as the waiting case allows no " 4s" mark.
        platform::RunLoop::main().postAfter(std::chrono::seconds(3), [waiting] { waiting->hide(true); });
        auto slider = std::make_shared<platform::Label>(Rect(20, 220, 100, 30));
        slider->setText("Sliding");
        slider->setAccessibilityIdentifier("slider");
        album->view().addSubview(slider);
        auto slide = button("Slide", "slide", Rect(20, 280, 120, 44));
        slide->addAction(platform::TouchUpInside, [slider](platform::Control&) {
            // Moves the label 180 points to the right in one second. "still within 0.5" must fail
            // during it, "still within 3" must succeed after it, and a screenshot must wait for
            // its end.
            platform::View::animate(1.0, [slider] { slider->setFrame(Rect(200, 220, 100, 30)); });
        });
        album->view().addSubview(slide);
        addMovers(album->view());

        const auto screen = platform::Screen::bounds();
        pages = std::make_shared<platform::ScrollView>(Rect(0, 0, screen.width, 400));
        pages->pagingEnabled = true;
        // Three screen widths give the resting offsets 0, one width and two widths. The height
        // equals the frame's, which leaves nothing to scroll up or down.
        pages->setContentSize({screen.width * 3, 400});
        live->view().addSubview(pages);
        // Lies below the pages, from 420 points down, and is only 100 wide. With 1000 points of
        // content in a height of 180 it has ample room to scroll when a swipe really lands on it.
        list = std::make_shared<platform::ScrollView>(Rect(10, 420, 100, 180));
        list->setAccessibilityIdentifier("list");
        list->setContentSize({100, 1000});
        live->view().addSubview(list);
        return true;
    }
};

// Time passes on the virtual clock; the host can be told to stop after some passes.
struct VirtualHost : ScriptHost {
    // -1 lets the host run without limit. A count is used up one pass at a time: with 3, three
    // passes succeed and the fourth returns false, without moving the clock.
    int passesBeforeStop = -1;
    double passed = 0;
    bool pass(double seconds) override {
        if (passesBeforeStop == 0) return false;
        if (passesBeforeStop > 0) --passesBeforeStop;
        // Moving the clock on is what lets posted work come due, so a test of many seconds takes
        // no real waiting. The cast drops any fraction smaller than the run loop's tick.
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
        passed += seconds;
        return true;
    }
    // Draws the screen as it stands and lets no time pass, so a picture can be taken in the middle
    // of an animation.
    std::optional<platform::Image> capture() override { return platform::Renderer::renderScreen(); }
};

class ScriptRunnerTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // Must come before the launch: the delegate posts its delays while launching, and they
        // have to count on the virtual clock. The app is launched afresh for each test, so script
        // cases do not affect one another.
        platform::RunLoop::main().setVirtualTime(true);
        app = std::make_shared<StandInDelegate>();
        platform::Application::shared().setDelegate(app);
        platform::Application::shared().launch();
    }
    void TearDown() override {
        // Lets go of the delegate before the base class takes down the test home it ran in.
        app.reset();
        TestHome::TearDown();
    }

    // Returns 0 when all steps pass, 1 when a step fails and 2 when the script has errors. The
    // output is emptied first, so it holds the last run only, but the app and the clock carry on
    // from one run to the next within a test. The script's name here is the one the expected
    // messages quote.
    int run(const std::string& text) {
        out.str("");
        ScriptRunner runner(host, out);
        runner.setShotsFolder(home() + "/shots");
        return runner.run(Script::parse(text, "t.script"));
    }

    std::shared_ptr<StandInDelegate> app;
    VirtualHost host;
    std::ostringstream out;
};

struct RunCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;
    std::string script;
    int status;
    std::vector<std::string> said;     // parts of the output, in this order
    std::vector<std::string> notSaid;  // never in the output
};

// GoogleTest finds this by its name and uses it to print the parameter; a failure then shows the
// case's short name rather than a dump of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ScriptRunnerCaseTest : public ScriptRunnerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ScriptRunnerCaseTest, RunsAndReports) {
    const RunCase& c = GetParam();
    EXPECT_EQ(run(c.script), c.status) << out.str();
    const std::string said = out.str();
    // Each search starts where the last match ended, so the parts must appear in order and without
    // sharing text. Listing "seen" twice therefore asks for two steps that were seen.
    std::size_t at = 0;
    for (const std::string& part : c.said) {
        std::size_t found = said.find(part, at);
        // Stops the test here, because without this match there is no place from which to look for
        // the next part.
        ASSERT_NE(found, std::string::npos) << "missing \"" << part << "\" in:\n" << said;
        at = found + part.size();
    }
    // Looks through the whole output, not just what follows the last match. A " 3s" listed here
    // means that no step got as far as its third second.
    for (const std::string& part : c.notSaid) EXPECT_EQ(said.find(part), std::string::npos) << part << " in:\n" << said;
}

// Marks such as " 1s" appear as whole virtual seconds pass within a step, so a mark in one list
// and the next mark in the other pins down when a step ended. "within 0" allows no waiting and
// checks what the step before left behind. In the erase case "ZU_CarCam" loses 3 characters,
// becomes "ZU_Car" and, with "Dash" typed after it, "ZU_CarDash".
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptRunnerCaseTest,
    ::testing::Values(
        RunCase{"TabThenText", "tab 1\nexpect \"Album page\" within 0\n", 0,
                {"script t.script: 2 steps", "[1/2] line 1: tab 1 ... done", "[2/2] line 2: expect \"Album page\" within 0 ... seen",
                 "script t.script passed"},
                {}},
        RunCase{"NoSuchTab", "tab 4\n", 1,
                {"[1/1] line 1: tab 4 ...", "FAILED: the tab bar has 4 tabs (0 to 3), no tab 4 within 5 s", "\"Square\"",
                 "script t.script failed at line 1: tab 4"},
                {"passed"}},
        RunCase{"TapByIdentifier", "tap id:next\nexpect \"Tapped\" within 0\n", 0, {"seen", "passed"}, {}},
        RunCase{"TapByText", "tap \"Next\"\nexpect \"Tapped\" within 0\n", 0, {"seen", "passed"}, {}},
        RunCase{"TapByKey", "tap key:app_confirm\nexpect \"Confirmed\" within 0\n", 0, {"seen", "passed"}, {}},
        RunCase{"TapMissing", "tap id:nowhere within 1\n", 1,
                {" 1s", "FAILED: no view id:nowhere on screen within 1 s; on screen:", "\"Next\"", "; ids:", "id:next", "id:confirm"},
                {"passed"}},
        RunCase{"TapMissingKeyShowsItsText", "tap key:app_cancel within 0\n", 1, {"no view key:app_cancel (\""}, {}},
        RunCase{"TapCovered", "tap id:covered within 0\n", 1,
                {"FAILED: id:covered cannot be tapped: covered by View within 0 s"},
                {}},
        RunCase{"TapWaitsForADisabledButton", "tap id:later\nexpect \"Later tapped\" within 0\n", 0,
                {"tap id:later ... 1s 2s done", "seen"},
                {" 3s"}},
        RunCase{"TapOnADisabledButtonGivesUp", "tap \"Later\" within 1\n", 1,
                {" 1s", "FAILED: \"Later\" cannot be tapped: Button id:later \"Later\" is disabled within 1 s"},
                {"done"}},
        RunCase{"TabWaitsWhileTheTabBarIsOff", "tap id:lock\ntab 1\nexpect \"Album page\" within 0\n", 0,
                {"tab 1 ... 1s 2s done", "seen", "passed"},
                {" 3s"}},
        RunCase{"TabWhileTheTabBarIsOffGivesUp", "tap id:lock\ntab 1 within 1\n", 1,
                {"FAILED: tab 1 cannot be tapped: TabBar id:tab-bar takes no touches (user interaction off) within 1 s"},
                {"done\nscript"}},
        RunCase{"TapOnATabTitleWhileTheTabBarIsOff", "tap id:lock\ntap \"Album\" within 0\n", 1,
                {"FAILED: \"Album\" cannot be tapped: TabBar id:tab-bar takes no touches (user interaction off) within 0 s"},
                {}},
        RunCase{"BackTapsTheScreensOwnBackButton", "tap id:nav.back\nexpect \"Went back\" within 0\nexpect id:nav.back within 0\n",
                0, {"seen", "seen", "passed"}, {}},
        RunCase{"NoBackButtonOnScreen", "tab 2\ntap id:nav.back within 0\n", 1,
                {"FAILED: no view id:nav.back on screen within 0 s"},
                {}},
        RunCase{"PaintedWaitsForTheWaitingIndicatorToGo", "tab 1\nexpect id:waited-picture painted within 5\n", 0,
                {" 1s 2s 3s seen"},
                {" 4s"}},
        RunCase{"NotPaintedWhileTheIndicatorFades", "tab 1\nexpect id:waited-picture painted within 3.1\n", 1,
                {"FAILED: id:waited-picture is on screen but not painted within 3.1 s (covered by ProgressHUD"},
                {}},
        RunCase{"NotPaintedUnderAWaitingIndicator", "tab 1\nexpect id:waited-picture painted within 1\n", 1,
                {"FAILED: id:waited-picture is on screen but not painted within 1 s (covered by ProgressHUD id:progress-hud \"Please wait\")"},
                {}},
        RunCase{"TapHidden", "tap id:hidden within 0\n", 1, {"FAILED: no view id:hidden on screen"}, {}},
        RunCase{"TypeIntoAField", "tap id:name\ntype \"ZU_CarCam\"\nexpect \"ZU_CarCam\" within 0\n", 0, {"passed"}, {}},
        RunCase{"TypeWithNothingEdited", "type \"hello\"\n", 1,
                {"FAILED: nothing is being edited: tap a text field first"},
                {}},
        RunCase{"EraseSomeThenType", "tap id:name\ntype \"ZU_CarCam\"\ntype erase 3\ntype \"Dash\"\n"
                "expect \"ZU_CarDash\" within 0\n", 0, {"type erase 3 ... done", "passed"}, {}},
        RunCase{"EraseWithNothingEdited", "type erase 2\n", 1, {"FAILED: nothing is being edited"}, {}},
        RunCase{"ReturnEndsTheEditing", "tap id:name\ntype return\nexpect \"Returned\" within 0\ntype return\n", 1,
                {"[2/4]", "done", "[3/4]", "seen", "[4/4]", "FAILED: nothing is being edited"},
                {}},
        RunCase{"PaintedWaitsForThePictureToShow", "tab 1\nexpect id:picture painted within 5\n", 0, {" 1s 2s seen"},
                {" 3s"}},
        RunCase{"NotPaintedWhileCovered", "tab 1\nexpect id:picture painted within 1.5\n", 1,
                {"FAILED: id:picture is on screen but not painted within 1.5 s"},
                {}},
        RunCase{"StillWaitsForTheSlide", "tab 1\ntap id:slide\nexpect id:slider still within 3\n", 0, {" 1s", "seen"},
                {" 2s"}},
        RunCase{"NotStillInTime", "tab 1\ntap id:slide\nexpect id:slider still within 0.5\n", 1,
                {"FAILED: id:slider is on screen but not still within 0.5 s"},
                {}},
        RunCase{"StillWhenNothingMoves", "tab 1\nexpect \"Sliding\" still within 0\n", 0, {"seen"}, {}},
        RunCase{"SwipeOnAMissingView", "swipe up id:nowhere within 1\n", 1,
                {" 1s", "FAILED: no view id:nowhere on screen within 1 s; on screen:"},
                {}},
        RunCase{"ExpectWaitsForTheText", "expect \"Connected\"\n", 0, {" 1s 2s", "seen"}, {" 4s"}},
        RunCase{"ExpectGivesUp", "expect \"Connected\" within 2\n", 1,
                {" 1s 2s", "FAILED: \"Connected\" not on screen within 2 s"},
                {}},
        RunCase{"ExpectByKey", "tap key:app_confirm\nexpect key:app_confirm within 0\n", 0, {"seen"}, {}},
        RunCase{"ExpectByIdentifier", "expect id:name within 0\nexpect id:hidden within 0\n", 1,
                {"[1/2]", "seen", "[2/2]", "FAILED: id:hidden not on screen within 0 s"},
                {}},
        RunCase{"ScreenshotWaitsForTheSlide", "tab 1\ntap id:slide\nscreenshot s.png\n", 0,
                {"screenshot s.png ... 1s saved"},
                {" 2s"}},
        RunCase{"ScreenshotDoesNotWaitForASpinner", "tab 1\nscreenshot s.png\n", 0, {"screenshot s.png ... saved"},
                {" 1s"}},
        RunCase{"ScreenshotOfAScreenThatNeverSettles", "tab 1\ntap id:pulse\nscreenshot s.png\n", 1,
                {" 10s", "FAILED: the screen did not settle within 10 s: View id:pulsing still moves"},
                {"saved"}},
        RunCase{"WaitShowsProgress", "wait 2.5\n", 0, {"wait 2.5 ... 1s 2s done"}, {"3s"}},
        RunCase{"StopsAtTheFirstFailure", "expect \"Nope\" within 0\ntap id:next\n", 1,
                {"[1/2]", "failed at line 1"},
                {"[2/2]"}},
        RunCase{"BadScriptRunsNothing", "tap id:next\nwiat 1\n", 2,
                {"t.script:2: unknown step \"wiat\"", "has errors; nothing was run"},
                {"[1/"}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST_F(ScriptRunnerTest, AFailedStepLeavesTheLaterOnesUndone) {
    EXPECT_EQ(run("expect \"Nope\" within 0\ntap id:next\n"), ScriptRunner::kFailed);
    EXPECT_EQ(app->nextTaps, 0);
    // The same app is still running, so the count goes from 0 to 2. This also shows that a failed
    // run does not spoil the next one.
    EXPECT_EQ(run("tap id:next\ntap id:next\n"), ScriptRunner::kPassed);
    EXPECT_EQ(app->nextTaps, 2);
}

TEST_F(ScriptRunnerTest, WaitLetsTheAppRunThatLong) {
    const auto before = platform::RunLoop::main().now();
    ASSERT_EQ(run("wait 2.5\n"), ScriptRunner::kPassed);
    // The tolerance allows for rounding when the wait is cut into passes and each is cast to clock
    // ticks.
    EXPECT_NEAR(std::chrono::duration<double>(platform::RunLoop::main().now() - before).count(), 2.5, 1e-6);
}

TEST_F(ScriptRunnerTest, SelectingATabShowsItsScreen) {
    ASSERT_EQ(run("tab 2\n"), ScriptRunner::kPassed);
    EXPECT_EQ(app->tabs->selectedIndex(), 2u);
    // Going back to tab 0 matters: it is the tab selected at launch, so only a return from tab 2
    // shows that it can be chosen.
    ASSERT_EQ(run("tab 0\n"), ScriptRunner::kPassed);
    EXPECT_EQ(app->tabs->selectedIndex(), 0u);
}

TEST_F(ScriptRunnerTest, SwipesTurnPages) {
    // The wait gives the page time to glide to its resting place; the offset is compared exactly,
    // so a page still moving would fail.
    ASSERT_EQ(run("tab 2\nswipe left\nwait 1\n"), ScriptRunner::kPassed) << out.str();
    const double width = platform::Screen::bounds().width;
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, width);
    // From one width the offset goes to two widths, back to one, and then to 0, so both directions
    // are covered.
    ASSERT_EQ(run("swipe left\nwait 1\nswipe right\nwait 1\nswipe right\nwait 1\n"), ScriptRunner::kPassed);
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, 0);
}

TEST_F(ScriptRunnerTest, ASwipeOnAViewMovesWithinIt) {
    // Up the screen's middle the finger misses the narrow list at the left.
    ASSERT_EQ(run("tab 2\nswipe up\nwait 1\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_DOUBLE_EQ(app->list->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, 0);
    ASSERT_EQ(run("swipe up id:list\nwait 1\n"), ScriptRunner::kPassed) << out.str();
    // Only the direction is checked, since how far the list travels depends on how scrolling slows
    // down. The pages' offset must stay 0, which shows that the swipe did not reach them.
    EXPECT_GT(app->list->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, 0);
    // The list has to come to rest exactly at its top, so this swipe is given a longer wait.
    ASSERT_EQ(run("swipe down id:list\nwait 2\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_DOUBLE_EQ(app->list->contentOffset().y, 0);
}

TEST_F(ScriptRunnerTest, EraseWithoutACountEmptiesTheField) {
    // The text has 6 characters in 9 bytes: the accented letter takes two and the last character
    // three. An erase that left any of them behind would show in front of "New".
    ASSERT_EQ(run("tap id:name\ntype \"Caf\xC3\xA9 \xE6\x97\xA5\"\ntype erase\ntype \"New\"\n"), ScriptRunner::kPassed)
        << out.str();
    EXPECT_EQ(app->field->text(), "New");
}

TEST_F(ScriptRunnerTest, ScreenshotsGoToTheShotsFolder) {
    // Nothing in this test makes the folders "shots" or "tabs", so the step has to create them on
    // its way.
    ASSERT_EQ(run("tab 1\nscreenshot tabs/album.png\n"), ScriptRunner::kPassed) << out.str();
    const std::string path = home() + "/shots/tabs/album.png";
    EXPECT_NE(out.str().find("saved " + path + " (750x1334)"), std::string::npos) << out.str();
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
    // Decoding the file proves that a whole picture was written, and its size must agree with the
    // one in the message.
    auto image = platform::Image::decode(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixelHeight(), 1334);

    // An absolute name is kept as it is.
    const std::string absolute = home() + "/elsewhere/square.png";
    ASSERT_EQ(run("screenshot " + absolute + "\n"), ScriptRunner::kPassed);
    EXPECT_TRUE(fs::exists(absolute));
}

TEST_F(ScriptRunnerTest, AScreenshotThatCannotBeWrittenFails) {
    // A file where the folder should be.
    platform::writeFileAtomically(home() + "/shots", platform::Data{'x'});
    // With a plain file in the way, "shots/a" cannot be created. That counts as a failed step, not
    // as a script error, and the message gives the full path.
    EXPECT_EQ(run("screenshot a/b.png\n"), ScriptRunner::kFailed);
    EXPECT_NE(out.str().find("FAILED: cannot write " + home() + "/shots/a/b.png"), std::string::npos) << out.str();
}

TEST_F(ScriptRunnerTest, AStoppedHostEndsTheRun) {
    // Three passes are too few for "wait 5", so the host stops in the middle of the first step.
    // The run must end there and leave the tap undone.
    host.passesBeforeStop = 3;
    EXPECT_EQ(run("wait 5\ntap id:next\n"), ScriptRunner::kFailed);
    EXPECT_NE(out.str().find("FAILED: the app was stopped"), std::string::npos) << out.str();
    EXPECT_EQ(app->nextTaps, 0);
}

// How many points of a band across the picture (in points, between the bars) show a colour,
// out of how many looked at.
struct ColourCount {
    int matching = 0, looked = 0;
};
// Looks at one point in every 10, across and down, and counts exact matches only, so a blended or
// half-faded pixel is not a match. For the band from 70 to 470 that makes 40 rows, at 70, 80 and
// so on to 460.
ColourCount countColour(const platform::Image& image, platform::Color colour, double fromY, double toY) {
    const double scale = image.pixelWidth() / platform::Screen::bounds().width;  // a PNG read back says none
    // Colour parts run from 0 to 1 and are rounded, not cut off, to bytes: 160 / 255 * 255 could
    // come out just under 160 and be truncated to 159. The alpha of 255 asks for an opaque pixel.
    const auto wanted = platform::Image::RGBA{static_cast<std::uint8_t>(std::lround(colour.red * 255)),
                                              static_cast<std::uint8_t>(std::lround(colour.green * 255)),
                                              static_cast<std::uint8_t>(std::lround(colour.blue * 255)), 255};
    ColourCount c;
    for (double y = fromY; y < toY; y += 10)
        for (double x = 2; x < platform::Screen::bounds().width; x += 10) {
            ++c.looked;
            if (image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) == wanted) ++c.matching;
        }
    return c;
}

// Gives nothing when the file cannot be read or does not decode, so callers must check before
// using the picture.
std::optional<platform::Image> readShot(const std::string& path) {
    auto bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    return platform::Image::decode(*bytes);
}

// Between the navigation bar and the screens' buttons.
constexpr double kBandTop = 70, kBandBottom = 470;

// "expect ... within 0" succeeds while the new screen is still sliding in, so the screenshot step
// has to wait for the slides by itself. Each case names the colour that must fill the band and the
// one that must have left it.
TEST_F(ScriptRunnerTest, AScreenshotRightAfterAPushedViewIsSeenShowsTheWholeScreen) {
    struct Case {
        const char* what;
        std::string script;
        platform::Color shown, gone;
    };
    const std::vector<Case> cases{
        {"a push", "expect id:open within 0\ntap id:open\nexpect id:pushed.next within 0\n", StandInDelegate::kBlue,
         StandInDelegate::kGreen},
        // Tapped while the first push has only begun: both slides run at once.
        {"a push on a push",
         "tap id:open\nexpect id:pushed.next within 0\ntap id:pushed.next within 0\n"
         "expect id:third.done within 0\n",
         StandInDelegate::kRed, StandInDelegate::kBlue},
        {"a pop", "tap id:open\ntap id:nav.back within 0\nexpect id:open within 0\n", StandInDelegate::kGreen,
         StandInDelegate::kBlue},
    };
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the stack back on its green root without a slide, so each case starts from the same
        // resting screen whatever the last one pushed.
        app->stack->popToRootViewController(false);
        // A name of its own for each case keeps a picture from an earlier case from being read in
        // its place.
        const std::string name = "stack-" + std::to_string(++shot) + ".png";
        ASSERT_EQ(run("tab 3\n" + c.script + "screenshot " + name + "\n"), ScriptRunner::kPassed) << out.str();
        auto image = readShot(home() + "/shots/" + name);
        ASSERT_TRUE(image);
        const ColourCount shown = countColour(*image, c.shown, kBandTop, kBandBottom);
        // Every sampled point has to match: a screen short of its final place by a strip wide
        // enough to hold a sample would fail here.
        EXPECT_EQ(shown.matching, shown.looked) << "the screen shown does not fill the screen";
        EXPECT_EQ(countColour(*image, c.gone, kBandTop, kBandBottom).matching, 0) << "the screen left still shows";
    }
}

TEST_F(ScriptRunnerTest, DuringAPushTheScreenBelowShowsBesideTheArrivingOne) {
    ASSERT_EQ(run("tab 3\ntap id:open\n"), ScriptRunner::kPassed) << out.str();
    // Four tenths of the way: the arriving screen covers the right of the screen, the one
    // below, sliding away, the left.
    ASSERT_TRUE(host.pass(0.15));
    // Taken straight from the host, because the script's screenshot step would first wait for the
    // slide to end.
    auto image = host.capture();
    ASSERT_TRUE(image);
    const double width = platform::Screen::bounds().width;
    const ColourCount left = countColour(*image, StandInDelegate::kGreen, kBandTop, kBandBottom);
    const ColourCount right = countColour(*image, StandInDelegate::kBlue, kBandTop, kBandBottom);
    // A fifth of the samples is a loose lower bound, so the test does not depend on the exact
    // curve of the slide.
    EXPECT_GT(left.matching, left.looked / 5) << "the screen below is missing";
    EXPECT_GT(right.matching, right.looked / 5) << "the arriving screen is missing";
    // Both counts look at the same points, so their sum reaches the total only if each point is
    // pure green or pure blue. A gap, a shadow or a blend of the two would make it smaller.
    EXPECT_EQ(left.matching + right.matching, left.looked) << "the two screens fill the screen between them";
    const double scale = image->pixelWidth() / width;
    const auto at = [&](double x) { return image->pixel(static_cast<int>(x * scale), static_cast<int>(200 * scale)); };
    // These are the opaque values of kGreen and kBlue, read 5 points in from each edge and 200
    // points down, inside the band. They show which side each screen is on, which the counts alone
    // cannot.
    EXPECT_EQ(at(5), (platform::Image::RGBA{0, 160, 0, 255}));
    EXPECT_EQ(at(width - 5), (platform::Image::RGBA{0, 0, 200, 255}));
}

TEST_F(ScriptRunnerTest, AScreenshotWaitsForAPageToGlideIntoPlace) {
    // There is deliberately no wait between the swipe and the screenshot, so the step itself has
    // to hold back until the page has stopped.
    ASSERT_EQ(run("tab 2\nswipe left\nscreenshot pages.png\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, platform::Screen::bounds().width);
    // The offset could already be right on the last stretch of a glide; this checks that the
    // scrolling had really ended when the run returned.
    EXPECT_FALSE(app->pages->isScrollAnimating());
}

}  // namespace
