#include <gtest/gtest.h>

#include "UIKitFixture.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Layer.h"

using platform::Rect;
using platform::View;

namespace {

class QuickNoteViewTest : public UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        screen = std::make_shared<View>(Rect(0, 0, 375, 667));
        window->addSubview(screen);
    }
    std::vector<QuickNoteView*> toastsIn(const View& v) {
        std::vector<QuickNoteView*> out;
        for (auto& s : v.subviews())
            if (auto* t = dynamic_cast<QuickNoteView*>(s.get())) out.push_back(t);
        return out;
    }
    std::string textOf(QuickNoteView* t) { return t->textLabel().text(); }
    std::shared_ptr<View> screen;
};

}  // namespace

TEST_F(QuickNoteViewTest, FrameSlideAndFadeFollowTheClock) {
    QuickNoteView::toastInView(*screen, "Saved", -100);
    auto shown = toastsIn(*screen);
    ASSERT_EQ(shown.size(), 1u);
    QuickNoteView* t = shown[0];
    platform::Size text = platform::TextLayout::size("Saved", platform::Font::systemFont(15), platform::Size{335, 70},
                                                     platform::LineBreakMode::WordWrap);
    // The box pads the label by 10 points at the sides and 5 above and below, centred.
    EXPECT_EQ(t->textLabel().frame(), Rect(10, 5, text.width, text.height));
    double rest = 667.0 * 2 / 3 + 100 - 100;
    EXPECT_DOUBLE_EQ(t->frame().x(), (375 - text.width - 20) * 0.5);
    EXPECT_DOUBLE_EQ(t->frame().width(), text.width + 20);
    EXPECT_DOUBLE_EQ(t->frame().height(), text.height + 10);
    EXPECT_DOUBLE_EQ(t->frame().y(), rest);
    EXPECT_EQ(t->offsetY(), -100);
    // It slides up from just below the bottom edge over 0.2 s, fading in.
    EXPECT_DOUBLE_EQ(t->presentationFrame().y(), 667);
    EXPECT_DOUBLE_EQ(t->presentation().opacity, 0);
    advance(0.1);
    EXPECT_NEAR(t->presentationFrame().y(), (667 + rest) / 2, 1e-6);
    EXPECT_NEAR(t->presentation().opacity, 0.5, 1e-6);
    advance(0.1);
    EXPECT_DOUBLE_EQ(t->presentationFrame().y(), rest);
    EXPECT_DOUBLE_EQ(t->presentation().opacity, 1);
    // It rests until 2.0 s after the slide began, then fades out over 0.3 s and goes.
    advance(1.799);
    EXPECT_DOUBLE_EQ(t->presentation().opacity, 1);
    advance(0.001 + 0.15);
    EXPECT_NEAR(t->presentation().opacity, 0.5, 1e-6);
    EXPECT_TRUE(t->superview());
    advance(0.15);
    EXPECT_TRUE(toastsIn(*screen).empty());
    EXPECT_FALSE(QuickNoteView::hasQueue());
}

TEST_F(QuickNoteViewTest, SecondToastIsDroppedAndThirdWaits) {
    QuickNoteView::toastInView(*screen, "one");
    QuickNoteView::toastInView(*screen, "two");
    EXPECT_EQ(QuickNoteView::queueSize(), 2u);
    QuickNoteView::toastInView(*screen, "three");
    // The queue held two: emptied (the one on screen stays), then the third waits alone.
    EXPECT_EQ(QuickNoteView::queueSize(), 1u);
    auto shown = toastsIn(*screen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(textOf(shown[0]), "one");
    // One more does not trim: both waiting toasts come in turn.
    QuickNoteView::toastInView(*screen, "four");
    EXPECT_EQ(QuickNoteView::queueSize(), 2u);
    advance(2.299);
    ASSERT_EQ(toastsIn(*screen).size(), 1u);
    EXPECT_EQ(textOf(toastsIn(*screen)[0]), "one");
    advance(0.001);
    ASSERT_EQ(toastsIn(*screen).size(), 1u);
    EXPECT_EQ(textOf(toastsIn(*screen)[0]), "three");
    advance(2.3);
    ASSERT_EQ(toastsIn(*screen).size(), 1u);
    EXPECT_EQ(textOf(toastsIn(*screen)[0]), "four");
    advance(2.3);
    EXPECT_TRUE(toastsIn(*screen).empty());
    EXPECT_FALSE(QuickNoteView::hasQueue());
    // With the queue released, the next toast shows at once.
    QuickNoteView::toastInView(*screen, "five");
    EXPECT_EQ(toastsIn(*screen).size(), 1u);
}

TEST_F(QuickNoteViewTest, OffsetsAreTruncatedAndLongTextsWrapAndStopAt70Points) {
    QuickNoteView::toastInView(*screen, "x", -64.9);
    advance(0.2);
    QuickNoteView* t = toastsIn(*screen)[0];
    EXPECT_EQ(t->offsetY(), -64);
    EXPECT_DOUBLE_EQ(t->frame().y(), 667.0 * 2 / 3 + 100 - 64);
    QuickNoteView::resetShared();

    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "lost camera link ";
    auto narrow = std::make_shared<View>(Rect(0, 0, 200, 400));
    window->addSubview(narrow);
    QuickNoteView::toastInView(*narrow, longText);
    QuickNoteView* l = toastsIn(*narrow)[0];
    EXPECT_LE(l->textLabel().frame().width(), 160);
    EXPECT_DOUBLE_EQ(l->textLabel().frame().height(), 70);
    EXPECT_DOUBLE_EQ(l->frame().height(), 80);
}

TEST_F(QuickNoteViewTest, NextToastGoesToTheSuperviewOfTheOneThatFaded) {
    auto other = std::make_shared<View>(Rect(0, 0, 200, 300));
    window->addSubview(other);
    QuickNoteView::toastInView(*screen, "first");
    QuickNoteView::toastInView(*other, "second");
    advance(2.3);
    EXPECT_TRUE(toastsIn(*other).empty());
    auto shown = toastsIn(*screen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(textOf(shown[0]), "second");
    // Its horizontal place was reckoned in the view it was asked for (200 wide).
    EXPECT_DOUBLE_EQ(shown[0]->frame().x(), (200 - shown[0]->frame().width()) * 0.5);
}

TEST_F(QuickNoteViewTest, OneArgumentFormUsesTheMainWindow) {
    QuickNoteView::toasWithText("hello");
    EXPECT_EQ(toastsIn(*window).size(), 1u);
}

// A screen that toasts into its own view and goes away before the toast fades must not stop
// the queue: later toasts still show.
TEST_F(QuickNoteViewTest, AToastWhoseViewGoesAwayStillHandsTheQueueOn) {
    struct Case {
        const char* name;
        int waiting;  // toasts asked for in the same view before it goes
    } cases[] = {{"alone", 0}, {"one waiting", 1}, {"trimmed", 2}};
    for (const auto& c : cases) {
        auto page = std::make_shared<View>(Rect(0, 0, 375, 667));
        window->addSubview(page);
        QuickNoteView::toastInView(*page, "on the page");
        for (int i = 0; i < c.waiting; ++i) QuickNoteView::toastInView(*page, "waiting " + std::to_string(i));
        advance(0.5);
        page->removeFromSuperview();
        page.reset();  // the screen is popped and freed while its toast is up
        advance(10);   // everything asked for the freed view fades or is dropped
        EXPECT_FALSE(QuickNoteView::hasQueue()) << c.name;

        QuickNoteView::toastInView(*screen, "later");
        auto shown = toastsIn(*screen);
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(textOf(shown[0]), "later");
        advance(2.3);
        EXPECT_TRUE(toastsIn(*screen).empty()) << c.name;
        EXPECT_FALSE(QuickNoteView::hasQueue()) << c.name;
    }
}

TEST_F(QuickNoteViewTest, TheNextToastGoesToItsOwnViewWhenTheLastOnesViewIsGone) {
    auto page = std::make_shared<View>(Rect(0, 0, 375, 667));
    window->addSubview(page);
    QuickNoteView::toastInView(*page, "on the page");
    QuickNoteView::toastInView(*screen, "for the screen");  // waits behind the page's toast
    advance(0.5);
    page->removeFromSuperview();
    page.reset();
    EXPECT_TRUE(toastsIn(*screen).empty());
    advance(1.8);  // the page's toast fades out 2.3 s after it came
    auto shown = toastsIn(*screen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(textOf(shown[0]), "for the screen");
    advance(2.3);
    EXPECT_FALSE(QuickNoteView::hasQueue());
}

// A toast about a button on the screen rests above it when its usual place would cover it.
TEST_F(QuickNoteViewTest, AToastAboutAButtonKeepsItInSight) {
    const double usual = 667.0 * 2 / 3 + 100;
    struct Case {
        const char* name;
        Rect button;
        bool inWindow;
        bool raised;
    } cases[] = {
        {"under the usual place", Rect(157, 530, 60, 60), true, true},
        {"just below it", Rect(157, 600, 60, 40), true, false},
        {"well above it", Rect(157, 100, 60, 60), true, false},
        {"not on the screen", Rect(157, 530, 60, 60), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<View>(c.button);
        if (c.inWindow) screen->addSubview(button);
        QuickNoteView::toastAbove(*button, "Video saved to your photos");
        advance(0.2);
        auto shown = toastsIn(*window);
        ASSERT_EQ(shown.size(), 1u);
        const Rect toast = shown[0]->frame();
        if (c.raised) {
            EXPECT_LE(toast.maxY(), c.button.minY() - 10);
            EXPECT_GT(toast.maxY(), c.button.minY() - 12);
        } else {
            EXPECT_DOUBLE_EQ(toast.y(), usual);
        }
        if (c.inWindow) {
            EXPECT_TRUE(toast.intersection(c.button).isEmpty());
        }
        button->removeFromSuperview();
        QuickNoteView::resetShared();
        for (auto* t : toastsIn(*window)) t->removeFromSuperview();
    }
}
