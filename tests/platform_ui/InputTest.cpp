/*
 * Drives views, controls and the image loader the way a user or program would, and checks what
 * comes back. Touches enter through TestDriver or Application::sendTouch, reach a view in the
 * window, and end in recogniser callbacks or control actions that write to locals of the test,
 * which the expectations then read. Tests that touch views call showWindow() first and add their
 * views to the window. Anything that depends on time, such as a fade or the pause between taps, is
 * moved on with advance(). The notification observer and the image transport are registered
 * outside the test's own objects, so the tests that set them also take them away.
 */
#include <optional>

#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"

using namespace platform;

using InputTest = UIFixture;

// Three recognisers share one view, so each gesture must reach its own callback and leave the
// other counts alone. The counts run on through the test: the tap and the 0.4 s hold bring taps to
// 2, where it stays.
TEST_F(InputTest, TapLongPressAndPanRecognisers) {
    showWindow();
    auto target = std::make_shared<View>(Rect(50, 50, 200, 200));
    window->addSubview(target);
    int taps = 0, doubles = 0;
    std::vector<GestureRecognizer::State> presses;
    Point moved;
    target->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    auto longPress = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { presses.push_back(g.state()); });
    target->addGestureRecognizer(longPress);
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        // Only the final translation is kept, so moved stays at its default until the drag has
        // ended.
        if (g.state() == GestureRecognizer::State::Ended) moved = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr);
    });
    target->addGestureRecognizer(pan);
    ASSERT_TRUE(TestDriver::tap(*target));
    EXPECT_EQ(taps, 1);
    // Held 0.4 s: a tap, no long press; 0.6 s: began at 0.5 s, ended at the lift, and the
    // recognised long press makes the tap fail.
    TestDriver::longPress(*target, 0.4);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(taps, 2);
    TestDriver::longPress(*target, 0.6);
    // Comparing the whole list also shows that a finger held still reports no state between Began
    // and Ended.
    EXPECT_EQ(presses, (std::vector<GestureRecognizer::State>{GestureRecognizer::State::Began, GestureRecognizer::State::Ended}));
    EXPECT_EQ(taps, 2);
    // Both ends lie inside the target, which spans 50 to 250 each way. The translation is end
    // minus start, (160 - 100, 180 - 100) = (60, 80), and the lift must not count as a tap.
    TestDriver::drag({100, 100}, {160, 180});
    EXPECT_EQ(moved, (Point{60, 80}));
    EXPECT_EQ(taps, 2);
    // Two taps wanted: two quick taps recognise, one alone fails after the pause.
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    twice->numberOfTapsRequired = 2;
    // This view starts at y = 300, below the first one's end at 250, so the earlier recognisers do
    // not see its taps.
    auto other = std::make_shared<View>(Rect(50, 300, 100, 100));
    other->addGestureRecognizer(twice);
    window->addSubview(other);
    TestDriver::tap(*other);
    // Half a second outlasts the wait for a second tap, so the count starts again from nothing.
    // The next two taps, 0.1 s apart, then make exactly one recognition out of three taps.
    advance(0.5);
    EXPECT_EQ(doubles, 0);
    TestDriver::tap(*other);
    advance(0.1);
    TestDriver::tap(*other);
    EXPECT_EQ(doubles, 1);
}

// The tap count is carried through the whole test. It goes to 1 with the first tap, must stay
// there while the button is left, disabled or covered, and reaches 2 only with the last tap.
TEST_F(InputTest, ButtonTapsAndTheirStatesAndCoveredViews) {
    showWindow();
    auto button = std::make_shared<Button>(ButtonType::System, Rect(20, 100, 120, 44));
    button->setTitle("Go");
    button->setAccessibilityIdentifier("go");
    int taps = 0;
    button->addAction(TouchUpInside, [&](Control&) { ++taps; });
    window->addSubview(button);
    // A tap recogniser around the button does not take its taps.
    int around = 0;
    window->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++around; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("go"));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(around, 0);
    // Dragged off before the lift: no action.
    Application::shared().sendTouch(TouchPhase::Began, {80, 122});
    EXPECT_TRUE(button->isHighlighted());
    Application::shared().sendTouch(TouchPhase::Moved, {80, 400});
    EXPECT_FALSE(button->isHighlighted());
    Application::shared().sendTouch(TouchPhase::Ended, {80, 400});
    EXPECT_EQ(taps, 1);
    button->setEnabled(false);
    TestDriver::tap(*button);
    EXPECT_EQ(taps, 1);
    button->setEnabled(true);
    // Covered by a waiting indicator: the driver sees it cannot reach the button.
    auto hud = ProgressHUD::showAddedTo(*window, false);
    hud->setLabelText("Please wait");
    EXPECT_FALSE(TestDriver::tap(*button));
    EXPECT_EQ(TestDriver::text(*TestDriver::find("progress-hud")), "Please wait");
    ProgressHUD::hideFor(*window, true);
    // The animated hide leaves the indicator in the window while it fades, so the clock must pass
    // the fade before the lookup can come back empty and the button can be reached.
    advance(ProgressHUD::FadeDuration);
    EXPECT_FALSE(TestDriver::find("progress-hud"));
    EXPECT_TRUE(TestDriver::tap(*button));
    EXPECT_EQ(taps, 2);
}

// A slider as a phone's: a press on the knob changes nothing, the value follows the finger's
// moves from where it pressed (a press on the track away from the knob brings the knob there),
// and while the finger holds it a value the program sets moves nothing until the lift. At the
// lift the knob rests where the finger last told the owner, unless the program set a value
// after that report (between moves, or as its answer inside ValueChanged).
TEST_F(InputTest, ASliderKeepsItsKnobUnderTheFinger) {
    showWindow();
    // A 300-point slider at 0.5: its track is 272 points long, its knob at x = 20 + 14 + 136.
    constexpr double kLeft = 20, kTrack = 272, kKnob = kLeft + 14 + kTrack / 2, kY = 315;
    // One step of a case, with the value expected right after it. For Set, x holds a slider value
    // and not a position.
    struct Step {
        enum Kind { Press, Move, Set, Lift } kind;
        double x = 0;      // the finger's x (press, move, lift) or the program's value (set)
        double value = 0;  // the slider's value after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<double> changes;  // the values ValueChanged reported, in turn
        double atLift;                // the value the lift's actions read
        // The defaults describe an enabled, continuous slider whose owner does not answer. Some
        // cases are filled by position and some by name, so the order of these members matters to
        // both.
        bool enabled = true;
        bool continuous = true;
        std::optional<double> answer{};  // the value the program sets inside each ValueChanged
    };
    // The offsets are multiples of 34 points, and 34 / 272 = 0.125 of the range. A finger that
    // presses the knob off centre keeps that distance: pressed at kKnob + 5 and moved to kKnob +
    // 39, it has gone 34 points, so the value is 0.5 + 0.125 = 0.625. A press at kLeft + 14 +
    // kTrack / 4 is off the knob and jumps to 0.25. A lift at a new x counts as a move first,
    // which is why it can add a last entry to changes.
    const std::vector<Case> cases = {
        {"a press on the knob without a move", {{Step::Press, kKnob + 3, 0.5}, {Step::Lift, kKnob + 3, 0.5}}, {}, 0.5},
        {"a press on the knob's edge, for a finger",
         {{Step::Press, kKnob - 20, 0.5}, {Step::Lift, kKnob - 20, 0.5}},
         {},
         0.5},
        {"a press on the knob and a move",
         {{Step::Press, kKnob + 5, 0.5}, {Step::Move, kKnob + 39, 0.625}, {Step::Lift, kKnob + 73, 0.75}},
         {0.625, 0.75},
         0.75},
        {"past the end and back",
         {{Step::Press, kKnob - 6, 0.5}, {Step::Move, kKnob + 400, 1}, {Step::Lift, kKnob - 6, 0.5}},
         {1, 0.5},
         0.5},
        {"a press on the track away from the knob",
         {{Step::Press, kLeft + 14 + kTrack / 4, 0.25}, {Step::Lift, kLeft + 14 + kTrack / 4 + 34, 0.375}},
         {0.25, 0.375},
         0.375},
        {"values set while held",
         {{Step::Press, kKnob, 0.5},
          {Step::Set, 0.1, 0.5},
          {Step::Move, kKnob + 34, 0.625},
          {Step::Set, 0.2, 0.625},
          {Step::Lift, kKnob + 34, 0.2}},
         {0.625},
         0.2},
        {"a value set before the lift's own move gives way to it",
         {{Step::Press, kKnob, 0.5},
          {Step::Move, kKnob + 34, 0.625},
          {Step::Set, 0.2, 0.625},
          {Step::Lift, kKnob + 68, 0.75}},
         {0.625, 0.75},
         0.75},
        {.name = "a value set inside the ValueChanged action is taken at the lift",
         .steps = {{Step::Press, kKnob, 0.5}, {Step::Move, kKnob + 34, 0.625}, {Step::Lift, kKnob + 68, 0.3}},
         .changes = {0.625, 0.75},
         .atLift = 0.3,
         .answer = 0.3},
        {"a press on the knob while the program sets a value (playback ticking)",
         {{Step::Press, kKnob + 3, 0.5}, {Step::Set, 0.3, 0.5}, {Step::Lift, kKnob + 3, 0.3}},
         {},
         0.3},
        {.name = "not continuous: one ValueChanged at the lift, and a value set before it gives way",
         .steps = {{Step::Press, kKnob, 0.5},
                   {Step::Move, kKnob + 34, 0.625},
                   {Step::Set, 0.2, 0.625},
                   {Step::Lift, kKnob + 68, 0.75}},
         .changes = {0.75},
         .atLift = 0.75,
         .continuous = false},
        {.name = "not continuous: a press on the knob sends nothing and takes the program's value",
         .steps = {{Step::Press, kKnob + 3, 0.5}, {Step::Set, 0.3, 0.5}, {Step::Lift, kKnob + 3, 0.3}},
         .changes = {},
         .atLift = 0.3,
         .continuous = false},
        {"disabled", {{Step::Press, kKnob, 0.5}, {Step::Move, kKnob + 68, 0.5}, {Step::Lift, kKnob + 68, 0.5}}, {}, 0.5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = std::make_shared<Slider>(Rect(kLeft, 300, 300, 30));
        slider->setValue(0.5);
        slider->setEnabled(c.enabled);
        slider->continuous = c.continuous;
        window->addSubview(slider);
        std::vector<double> changes;
        // No expected value is negative, so -1 left here means that no lift action ran, as the
        // disabled case requires.
        double atLift = -1;
        slider->addAction(ValueChanged, [&](Control& s) {
            auto& sender = static_cast<Slider&>(s);
            changes.push_back(sender.value());
            // While the finger holds the knob this call must not show in value(). It is kept until
            // the lift, so the move in that case still reads 0.625 and only the lift reads 0.3.
            if (c.answer) sender.setValue(*c.answer);
        });
        // Registered for both ways of lifting, so the reading does not depend on whether the
        // finger is still over the slider. It also shows that a value waiting for the lift is
        // taken before these actions run.
        slider->addAction(TouchUpInside | TouchUpOutside, [&](Control& s) { atLift = static_cast<Slider&>(s).value(); });
        for (const Step& step : c.steps) {
            auto& app = Application::shared();
            if (step.kind == Step::Press) app.sendTouch(TouchPhase::Began, {step.x, kY});
            if (step.kind == Step::Move) app.sendTouch(TouchPhase::Moved, {step.x, kY});
            if (step.kind == Step::Lift) app.sendTouch(TouchPhase::Ended, {step.x, kY});
            if (step.kind == Step::Set) slider->setValue(step.x);
            EXPECT_DOUBLE_EQ(slider->value(), step.value) << "after the step at " << step.x;
            // The knob's centre is in the slider's own coordinates, without kLeft: 0.625 gives 14
            // + 170 = 184. Checking it after each step catches a knob that drifts from the value.
            EXPECT_DOUBLE_EQ(slider->thumbCenterX(), 14 + kTrack * step.value);
        }
        // This compares doubles exactly. It works because the reported values are multiples of
        // 1/8, which binary holds without rounding; new cases should keep to such steps.
        EXPECT_EQ(changes, c.changes);
        EXPECT_DOUBLE_EQ(atLift, c.enabled ? c.atLift : -1);
        // Released, the program moves the knob again.
        slider->setValue(0.9);
        EXPECT_DOUBLE_EQ(slider->value(), 0.9);
        // The next case puts its slider in the same place, so this one is taken out to keep them
        // from piling up.
        slider->removeFromSuperview();
    }
}

TEST_F(InputTest, TypingGoesThroughTheDelegateAndPostsChanges) {
    showWindow();
    auto field = std::make_shared<TextField>(Rect(20, 100, 300, 30));
    field->setPlaceholder("Password");
    window->addSubview(field);
    struct Digits : TextFieldDelegate {
        bool returned = false;
        // An empty replacement is let through before s[0] is looked at, which is what allows
        // deleting. The cast is needed because std::isdigit is undefined for negative char values.
        bool shouldChangeCharacters(TextField&, std::size_t, std::size_t, const std::string& s) override {
            return s.empty() || std::isdigit(static_cast<unsigned char>(s[0]));
        }
        bool textFieldShouldReturn(TextField&) override {
            returned = true;
            return true;
        }
    };
    auto digits = std::make_shared<Digits>();
    field->delegate = digits;
    int changes = 0, keyboards = 0;
    field->addAction(EditingChanged, [&](Control&) { ++changes; });
    field->addAction(EditingDidEndOnExit, [](Control&) {});
    NotificationCenter::defaultCenter().addObserver(this, Keyboard::WillShowNotification, [&](const Notification& n) {
        ++keyboards;
        EXPECT_EQ(n.userInfo["frameEnd"][3], 216);
    });
    // With nothing typed yet, the driver reads the placeholder as the field's text.
    EXPECT_EQ(TestDriver::text(*field), "Password");
    // The delegate looks only at the first character of what it is given, so "12" shows that the
    // text arrives one character at a time; as a single string "1a2" would have passed whole. The
    // refused "a" sends no EditingChanged, hence two changes, and the keyboard is announced once,
    // not for each key.
    ASSERT_TRUE(TestDriver::type(*field, "1a2"));
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(keyboards, 1);
    EXPECT_TRUE(field->isFirstResponder());
    TestDriver::deleteBackward();
    EXPECT_EQ(field->text(), "1");
    TestDriver::pressReturn();
    EXPECT_TRUE(digits->returned);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    // The observer's lambda holds a reference to the local keyboards, so it is removed, by the
    // same key it was added with, before that local goes away.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The label and the alert's button carry the same text, so a search by key has two matches and
// must return the one in front. Both texts come from Localization, so the test does not depend on
// the wording.
TEST_F(InputTest, DriverFindsByKeyTagAndIdentifierTopmostFirst) {
    showWindow();
    auto under = std::make_shared<Label>(Rect(0, 100, 200, 30));
    under->setText(Localization::string("app_confirm"));
    under->setTag(42);
    window->addSubview(under);
    auto alert = std::make_shared<AlertView>("Title", "Body", Localization::string("app_cancel"),
                                             std::vector<std::string>{Localization::string("app_confirm")});
    alert->show();
    View* found = TestDriver::findByKey("app_confirm");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isDescendantOf(alert.get()));
    // Finding a view does not need it to be reachable: the covered label is still found by its
    // tag, though a tap on it is refused below.
    EXPECT_EQ(TestDriver::findByTag(42), under.get());
    EXPECT_EQ(TestDriver::text(*TestDriver::find("alert-message")), "Body");
    auto texts = TestDriver::visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Title"), texts.end());
    // The label lies under the alert's dimming: covered.
    EXPECT_FALSE(TestDriver::tap(*under));
    ASSERT_TRUE(TestDriver::tapKey("app_cancel"));
    // The alert has to be out of the window right after the tap, with no advance() between, and
    // the label can then be tapped.
    EXPECT_FALSE(alert->superview());
    EXPECT_TRUE(TestDriver::tap(*under));
}

// The stub transport counts its calls, so a count that stands still while a picture arrives means
// a cache answered. The expected numbers need both URLs to be unknown to the caches and to the
// list of failures at the start.
TEST_F(InputTest, ImageLoaderCachesAndRemembersFailures) {
    int fetches = 0;
    Image dot(2, 2);
    dot.fill({9, 9, 9, 255});
    Data png = dot.pngData();
    ImageLoader::setTransport([&](const std::string& url, std::chrono::milliseconds,
                                  std::function<void(std::optional<Data>, std::optional<Error>)> done) {
        ++fetches;
        if (url.find("good") != std::string::npos)
            done(png, std::nullopt);
        else
            done(std::nullopt, Error{"test", 404, "missing"});
    });
    int pictures = 0;
    // A failed load calls back with a null picture and adds nothing, so only the good URL raises
    // this count.
    auto count = [&](PicturePtr p, const Data&, std::optional<Error>, bool) { pictures += p ? 1 : 0; };
    ImageLoader::shared().load("http://127.0.0.1/good.png", {}, count);
    ImageLoader::shared().load("http://127.0.0.1/bad.png", {}, count);
    advance(0);
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(pictures, 1);
    // Again: the picture from memory, the failed URL not tried unless asked.
    ImageLoader::shared().load("http://127.0.0.1/good.png", {}, count);
    ImageLoader::shared().load("http://127.0.0.1/bad.png", {}, count);
    advance(0);
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(pictures, 2);
    ImageLoader::Options retry;
    retry.retryFailed = true;
    ImageLoader::shared().load("http://127.0.0.1/bad.png", retry, count);
    advance(0);
    EXPECT_EQ(fetches, 3);
    // From the disk cache after the memory is dropped; not when caches are ignored.
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().load("http://127.0.0.1/good.png", {}, count);
    advance(0);
    EXPECT_EQ(fetches, 3);
    ImageLoader::Options fresh;
    fresh.ignoreCache = true;
    ImageLoader::shared().load("http://127.0.0.1/good.png", fresh, count);
    advance(0);
    EXPECT_EQ(fetches, 4);
    // Four loads of the good URL gave a picture: from the transport, from memory, from disk, and
    // from the transport again. The three loads of the bad one gave none.
    EXPECT_EQ(pictures, 4);
    // The stub refers to this test's fetches and png, so it must not stay installed after they are
    // gone.
    ImageLoader::setTransport(nullptr);
}

// Comparing the whole list after each move catches a view that is lost or listed twice, as well as
// a wrong order. The list runs from back to front: 0 1 2 3 becomes 1 2 3 0, then 1 3 0 2, then 0 1
// 3 2.
TEST_F(InputTest, ReorderedSiblingsStayOnceEachAndTheFrontOneTakesTheTouch) {
    showWindow();
    auto parent = std::make_shared<View>(Rect(0, 0, 200, 200));
    window->addSubview(parent);
    std::vector<std::shared_ptr<View>> kids;
    for (int i = 0; i < 4; ++i) {
        kids.push_back(std::make_shared<View>(Rect(0, 0, 100, 100)));
        parent->addSubview(kids.back());
    }
    auto order = [&] {
        std::vector<View*> out;
        for (auto& s : parent->subviews()) out.push_back(s.get());
        return out;
    };
    parent->bringSubviewToFront(kids[0].get());
    EXPECT_EQ(order(), (std::vector<View*>{kids[1].get(), kids[2].get(), kids[3].get(), kids[0].get()}));
    parent->bringSubviewToFront(kids[2].get());
    EXPECT_EQ(order(), (std::vector<View*>{kids[1].get(), kids[3].get(), kids[0].get(), kids[2].get()}));
    parent->sendSubviewToBack(kids[0].get());
    EXPECT_EQ(order(), (std::vector<View*>{kids[0].get(), kids[1].get(), kids[3].get(), kids[2].get()}));
    // All four children have the same frame, so only their order decides, and the last in the list
    // gets the touch.
    EXPECT_EQ(window->hitTest({50, 50}), kids[2].get());
}

TEST_F(InputTest, AViewTurnedAQuarterTakesLandscapeBoundsAndTouchesFollowTheTurn) {
    showWindow();
    auto turned = std::make_shared<View>(Rect(0, 0, 375, 667));
    window->addSubview(turned);
    turned->setTransform(AffineTransform::rotation(3.14159265358979323846 / 2));
    // The frame is the space taken up after the turn, so setting it under a quarter turn must swap
    // the sides for the bounds: 375 by 667 outside is 667 by 375 inside. The transform therefore
    // has to be set first. The checks allow a small error because the cosine of this angle is not
    // exactly zero in floating point.
    turned->setFrame(Rect(0, 0, 375, 667));  // as a container lays it out
    EXPECT_NEAR(turned->bounds().width(), 667, 1e-9);
    EXPECT_NEAR(turned->bounds().height(), 375, 1e-9);
    EXPECT_NEAR(turned->frame().width(), 375, 1e-6);
    EXPECT_NEAR(turned->frame().height(), 667, 1e-6);
    // A button at the turned view's top left sits at the screen's top right.
    auto button = std::make_shared<Button>(ButtonType::System, Rect(0, 0, 120, 40));
    button->setTitle("Back");
    int taps = 0;
    button->addAction(TouchUpInside, [&](Control&) { ++taps; });
    turned->addSubview(button);
    // The button's centre is (60, 20) in the turned view, or (-273.5, -167.5) from that view's
    // middle. The quarter turn makes this (167.5, -273.5), and adding the frame's middle (187.5,
    // 333.5) gives (355, 60).
    const Point centre = TestDriver::centerOf(*button);
    EXPECT_NEAR(centre.x, 375 - 20, 1e-6);
    EXPECT_NEAR(centre.y, 60, 1e-6);
    EXPECT_EQ(window->hitTest(centre), button.get());
    // The point mirrored to the left edge turns back to (60, 355) inside the view, well below the
    // button's 40 points of height.
    EXPECT_NE(window->hitTest({20, 60}), button.get());
    ASSERT_TRUE(TestDriver::tap(*button));
    EXPECT_EQ(taps, 1);
    // Turned back, the same frame gives portrait bounds again.
    turned->setTransform(AffineTransform::identity());
    turned->setFrame(Rect(0, 0, 375, 667));
    EXPECT_EQ(turned->bounds(), Rect(0, 0, 375, 667));
}
