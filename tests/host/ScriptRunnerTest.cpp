// The UI script runner against a small stand-in app (a tab bar of three screens) on the
// virtual clock: each step, the messages a person reads, and the exit status.
#include <chrono>
#include <filesystem>
#include <memory>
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
#include "platform/ui/Button.h"
#include "platform/ui/ExternalImageView.h"
#include "platform/ui/Label.h"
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
// after launch, a second picture under a waiting indicator that fades out from 3 s, and a label
// that slides for a second when "Slide" is tapped; tab 2 three pages side by side above a
// narrow list at the left.
struct StandInDelegate : testing_support::MainWindowDelegate {
    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<platform::Label> status;
    std::shared_ptr<platform::ScrollView> pages;
    std::shared_ptr<platform::ScrollView> list;
    std::shared_ptr<platform::TextField> field;
    int nextTaps = 0;

    static std::shared_ptr<platform::ViewController> page(const std::string& title) {
        auto vc = std::make_shared<platform::ViewController>();
        vc->tabBarItem().setTitle(title);
        return vc;
    }

    static std::shared_ptr<platform::Button> button(const std::string& title, const std::string& id, Rect frame) {
        auto b = std::make_shared<platform::Button>(platform::ButtonType::System, frame);
        b->setTitle(title);
        b->setAccessibilityIdentifier(id);
        return b;
    }

    bool didFinishLaunching(platform::Application&, const nlohmann::json&) override {
        mainWindow = std::make_shared<platform::Window>();
        tabs = std::make_shared<platform::TabBarController>();
        auto square = page("Square"), album = page("Album"), live = page("Live");
        tabs->setViewControllers({square, album, live});
        mainWindow->setRootViewController(tabs);
        mainWindow->makeKeyAndVisible();

        platform::View& v = square->view();
        status = std::make_shared<platform::Label>(Rect(20, 40, 300, 30));
        status->setText("Square page");
        v.addSubview(status);
        auto next = button("Next", "next", Rect(20, 100, 120, 44));
        next->addAction(platform::TouchUpInside, [this](platform::Control&) {
            ++nextTaps;
            status->setText("Tapped");
        });
        v.addSubview(next);
        auto confirm = button(platform::Localization::string("app_confirm"), "confirm", Rect(160, 100, 120, 44));
        confirm->addAction(platform::TouchUpInside, [this](platform::Control&) { status->setText("Confirmed"); });
        v.addSubview(confirm);
        field = std::make_shared<platform::TextField>(Rect(20, 160, 200, 30));
        field->setAccessibilityIdentifier("name");
        field->addAction(platform::EditingDidEndOnExit, [this](platform::Control&) { status->setText("Returned"); });
        v.addSubview(field);
        v.addSubview(button("Covered", "covered", Rect(20, 220, 120, 44)));
        v.addSubview(std::make_shared<platform::View>(Rect(10, 210, 200, 70)));
        auto hidden = button("Hidden", "hidden", Rect(20, 300, 120, 44));
        hidden->setHidden(true);
        v.addSubview(hidden);
        auto later = button("Later", "later", Rect(230, 300, 120, 44));
        later->setEnabled(false);
        later->addAction(platform::TouchUpInside, [this](platform::Control&) { status->setText("Later tapped"); });
        v.addSubview(later);
        platform::RunLoop::main().postAfter(std::chrono::seconds(2), [later] { later->setEnabled(true); });
        auto lock = button("Lock", "lock", Rect(230, 220, 120, 44));
        lock->addAction(platform::TouchUpInside, [this](platform::Control&) {
            tabs->tabBar().setUserInteractionEnabled(false);
            platform::RunLoop::main().postAfter(std::chrono::seconds(2),
                                                [this] { tabs->tabBar().setUserInteractionEnabled(true); });
        });
        v.addSubview(lock);
        auto back = button("Back", "square.back", Rect(230, 420, 120, 44));
        back->addAction(platform::TouchUpInside, [this](platform::Control&) { status->setText("Went back"); });
        v.addSubview(back);
        platform::RunLoop::main().postAfter(std::chrono::seconds(3), [this, &v] {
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
        waited->present(std::make_shared<const platform::Image>(16, 9));
        album->view().addSubview(waited);
        auto waiting = std::make_shared<platform::ProgressHUD>(Rect(190, 90, 180, 110));
        album->view().addSubview(waiting);
        waiting->setLabelText("Please wait");
        waiting->show(false);
        platform::RunLoop::main().postAfter(std::chrono::seconds(3), [waiting] { waiting->hide(true); });
        auto slider = std::make_shared<platform::Label>(Rect(20, 220, 100, 30));
        slider->setText("Sliding");
        slider->setAccessibilityIdentifier("slider");
        album->view().addSubview(slider);
        auto slide = button("Slide", "slide", Rect(20, 280, 120, 44));
        slide->addAction(platform::TouchUpInside, [slider](platform::Control&) {
            platform::View::animate(1.0, [slider] { slider->setFrame(Rect(200, 220, 100, 30)); });
        });
        album->view().addSubview(slide);

        const auto screen = platform::Screen::bounds();
        pages = std::make_shared<platform::ScrollView>(Rect(0, 0, screen.width, 400));
        pages->pagingEnabled = true;
        pages->setContentSize({screen.width * 3, 400});
        live->view().addSubview(pages);
        list = std::make_shared<platform::ScrollView>(Rect(10, 420, 100, 180));
        list->setAccessibilityIdentifier("list");
        list->setContentSize({100, 1000});
        live->view().addSubview(list);
        return true;
    }
};

// Time passes on the virtual clock; the host can be told to stop after some passes.
struct VirtualHost : ScriptHost {
    int passesBeforeStop = -1;
    double passed = 0;
    bool pass(double seconds) override {
        if (passesBeforeStop == 0) return false;
        if (passesBeforeStop > 0) --passesBeforeStop;
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(seconds)));
        passed += seconds;
        return true;
    }
    std::optional<platform::Image> capture() override { return platform::Renderer::renderScreen(); }
};

class ScriptRunnerTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::RunLoop::main().setVirtualTime(true);
        app = std::make_shared<StandInDelegate>();
        platform::Application::shared().setDelegate(app);
        platform::Application::shared().launch();
    }
    void TearDown() override {
        app.reset();
        TestHome::TearDown();
    }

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
    std::string name;
    std::string script;
    int status;
    std::vector<std::string> said;     // parts of the output, in this order
    std::vector<std::string> notSaid;  // never in the output
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ScriptRunnerCaseTest : public ScriptRunnerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ScriptRunnerCaseTest, RunsAndReports) {
    const RunCase& c = GetParam();
    EXPECT_EQ(run(c.script), c.status) << out.str();
    const std::string said = out.str();
    std::size_t at = 0;
    for (const std::string& part : c.said) {
        std::size_t found = said.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << part << "\" in:\n" << said;
        at = found + part.size();
    }
    for (const std::string& part : c.notSaid) EXPECT_EQ(said.find(part), std::string::npos) << part << " in:\n" << said;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptRunnerCaseTest,
    ::testing::Values(
        RunCase{"TabThenText", "tab 1\nexpect \"Album page\" within 0\n", 0,
                {"script t.script: 2 steps", "[1/2] line 1: tab 1 ... done", "[2/2] line 2: expect \"Album page\" within 0 ... seen",
                 "script t.script passed"},
                {}},
        RunCase{"NoSuchTab", "tab 3\n", 1,
                {"[1/1] line 1: tab 3 ...", "FAILED: the tab bar has 3 tabs (0 to 2), no tab 3 within 5 s", "\"Next\"",
                 "script t.script failed at line 1: tab 3"},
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
    EXPECT_EQ(run("tap id:next\ntap id:next\n"), ScriptRunner::kPassed);
    EXPECT_EQ(app->nextTaps, 2);
}

TEST_F(ScriptRunnerTest, WaitLetsTheAppRunThatLong) {
    const auto before = platform::RunLoop::main().now();
    ASSERT_EQ(run("wait 2.5\n"), ScriptRunner::kPassed);
    EXPECT_NEAR(std::chrono::duration<double>(platform::RunLoop::main().now() - before).count(), 2.5, 1e-6);
}

TEST_F(ScriptRunnerTest, SelectingATabShowsItsScreen) {
    ASSERT_EQ(run("tab 2\n"), ScriptRunner::kPassed);
    EXPECT_EQ(app->tabs->selectedIndex(), 2u);
    ASSERT_EQ(run("tab 0\n"), ScriptRunner::kPassed);
    EXPECT_EQ(app->tabs->selectedIndex(), 0u);
}

TEST_F(ScriptRunnerTest, SwipesTurnPages) {
    ASSERT_EQ(run("tab 2\nswipe left\nwait 1\n"), ScriptRunner::kPassed) << out.str();
    const double width = platform::Screen::bounds().width;
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, width);
    ASSERT_EQ(run("swipe left\nwait 1\nswipe right\nwait 1\nswipe right\nwait 1\n"), ScriptRunner::kPassed);
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, 0);
}

TEST_F(ScriptRunnerTest, ASwipeOnAViewMovesWithinIt) {
    // Up the screen's middle the finger misses the narrow list at the left.
    ASSERT_EQ(run("tab 2\nswipe up\nwait 1\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_DOUBLE_EQ(app->list->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, 0);
    ASSERT_EQ(run("swipe up id:list\nwait 1\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_GT(app->list->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(app->pages->contentOffset().x, 0);
    ASSERT_EQ(run("swipe down id:list\nwait 2\n"), ScriptRunner::kPassed) << out.str();
    EXPECT_DOUBLE_EQ(app->list->contentOffset().y, 0);
}

TEST_F(ScriptRunnerTest, EraseWithoutACountEmptiesTheField) {
    ASSERT_EQ(run("tap id:name\ntype \"Caf\xC3\xA9 \xE6\x97\xA5\"\ntype erase\ntype \"New\"\n"), ScriptRunner::kPassed)
        << out.str();
    EXPECT_EQ(app->field->text(), "New");
}

TEST_F(ScriptRunnerTest, ScreenshotsGoToTheShotsFolder) {
    ASSERT_EQ(run("tab 1\nscreenshot tabs/album.png\n"), ScriptRunner::kPassed) << out.str();
    const std::string path = home() + "/shots/tabs/album.png";
    EXPECT_NE(out.str().find("saved " + path + " (750x1334)"), std::string::npos) << out.str();
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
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
    EXPECT_EQ(run("screenshot a/b.png\n"), ScriptRunner::kFailed);
    EXPECT_NE(out.str().find("FAILED: cannot write " + home() + "/shots/a/b.png"), std::string::npos) << out.str();
}

TEST_F(ScriptRunnerTest, AStoppedHostEndsTheRun) {
    host.passesBeforeStop = 3;
    EXPECT_EQ(run("wait 5\ntap id:next\n"), ScriptRunner::kFailed);
    EXPECT_NE(out.str().find("FAILED: the app was stopped"), std::string::npos) << out.str();
    EXPECT_EQ(app->nextTaps, 0);
}

}  // namespace
