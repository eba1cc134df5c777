/*
 * Drives modal slides, bar styling and retro transitions of the navigation controllers on a
 * simulated clock. A test presents or dismisses a screen, moves time forward with advance() and
 * compares where the view appears with the state its controller reports. The slide lasts 0.3
 * seconds, so 0.15 is its middle and a longer step finishes it. Some tests present through nav(1),
 * which brings its own animator, while others set a transitioning delegate by hand to choose the
 * slide's type and direction.
 */
#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "foundation/screens/KSModalAnimation.h"
#include "foundation/screens/KSTabBaseViewController.h"
#include "foundation/screens/UINavigationControllerRetro.h"
#include "foundation/screens/YYNavigationController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TestDriver.h"

using platform::TestDriver;

namespace {

class KSBaseNavigationControllerTest : public ScreensFixture {
protected:
    void SetUp() override {
        // The base fixture has to be set up before the tabs can be installed, and nav(1) is used
        // by the tests once its tab is selected.
        ScreensFixture::SetUp();
        installTabs();
        select(1);
    }
    // Where the presented view stands now, horizontally.
    static double shownX(platform::ViewController& vc) { return vc.view().presentation().transform.toAffine().tx; }
};

// Presents with its own animator, so a dismissal can slide either way.
class OwnAnimator : public platform::ViewControllerTransitioningDelegate {
public:
    // The animation member is built by its default initializer before this body runs, so it can be
    // used here although it is declared further down.
    explicit OwnAnimator(int dimissType, int presentType = KSModalAnimation::kPresent) : presentType(presentType) {
        animation->setDimissType(dimissType);
    }
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented(
        platform::ViewController&, platform::ViewController&, platform::ViewController&) override {
        // One animation object serves both directions, so its type has to be set anew each time it
        // is handed out; otherwise a dismissal would run with the presentation's type.
        animation->setType(presentType);
        return animation;
    }
    int presentType;
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed(
        platform::ViewController&) override {
        animation->setType(KSModalAnimation::kDismiss);
        return animation;
    }
    std::shared_ptr<KSModalAnimation> animation = std::make_shared<KSModalAnimation>();
};

}  // namespace

TEST_F(KSBaseNavigationControllerTest, PresentationSlidesInFromTheRightOverAThirdOfASecondEvenWhenNotAnimated) {
    for (double width : {375.0, 414.0}) {
        setScreen(width, width == 375 ? 667 : 736);
        // Lets work started by the new screen size finish, so that it does not mix with the slide
        // measured below.
        TestDriver::settle();
        auto shown = std::make_shared<ProbeScreen>();
        bool completed = false;
        // The slide runs although animated is false. The controller also sets the Custom style and
        // its own animator, neither of which the test provides.
        nav(1).presentViewController(shown, /*animated=*/false, [&] { completed = true; });
        EXPECT_EQ(shown->modalPresentationStyle(), platform::ModalPresentationStyle::Custom);
        // On the second width this also shows that the type is set back, since the first round
        // ended with kDismiss.
        EXPECT_EQ(nav(1).animation()->type(), KSModalAnimation::kPresent);
        // It starts just beyond the right edge; only its transform moves, not its frame.
        EXPECT_DOUBLE_EQ(shown->view().transform().tx, 0);
        EXPECT_NEAR(shownX(*shown), width, 1e-6) << width;
        advance(0.15);
        EXPECT_GT(shownX(*shown), 0);
        EXPECT_LT(shownX(*shown), width);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(shown->isBeingPresented());
        // 0.15 + 0.1499 = 0.2999, just short of 0.3; the next step of 0.01 goes past the end.
        advance(0.1499);
        EXPECT_FALSE(completed);  // the completion waits for the end of the slide
        advance(0.01);
        EXPECT_TRUE(completed);
        EXPECT_NEAR(shownX(*shown), 0, 1e-9);
        EXPECT_EQ(shown->appearance(), platform::ViewController::Appearance::Appeared);
        EXPECT_EQ(shown->view().frame().x(), 0);

        // Dismissed, it slides out to the right.
        shown->dismissViewController(true);
        EXPECT_EQ(nav(1).animation()->type(), KSModalAnimation::kDismiss);
        advance(0.15);
        EXPECT_GT(shownX(*shown), 0);
        // 0.15 + 0.16 = 0.31, past the end of the slide out.
        advance(0.16);
        EXPECT_EQ(shown->presentingViewController(), nullptr);
        EXPECT_EQ(shown->appearance(), platform::ViewController::Appearance::Disappeared);
    }
}

TEST_F(KSBaseNavigationControllerTest, DismissalDirectionFollowsDimissType) {
    // A value other than 0 sends the screen out to the right, and 0 sends it to the left.
    for (int dimissType : {1, 0}) {
        auto animator = std::make_shared<OwnAnimator>(dimissType);
        auto shown = std::make_shared<ProbeScreen>();
        shown->transitioningDelegate = animator;
        shown->setModalPresentationStyle(platform::ModalPresentationStyle::Custom);
        nav(1).topViewController()->presentViewController(shown, true);
        // Half a second is well past the slide in, so the dismissal starts from a screen at rest.
        advance(0.5);
        ASSERT_EQ(shown->appearance(), platform::ViewController::Appearance::Appeared);
        shown->dismissViewController(true);
        // In the middle of the slide the view is well away from its start, so the sign of the
        // shift shows the direction.
        advance(0.15);
        if (dimissType != 0)
            EXPECT_GT(shownX(*shown), 100) << dimissType;
        else
            EXPECT_LT(shownX(*shown), -100) << dimissType;
        advance(0.2);
        EXPECT_EQ(shown->appearance(), platform::ViewController::Appearance::Disappeared) << dimissType;
    }
}

TEST_F(KSBaseNavigationControllerTest, UnknownTypeMovesNothingAndCompletesAtOnce) {
    // 7 is used for the presentation and matches neither kPresent nor kDismiss.
    auto animator = std::make_shared<OwnAnimator>(1, 7);
    auto shown = std::make_shared<ProbeScreen>();
    shown->transitioningDelegate = animator;
    shown->setModalPresentationStyle(platform::ModalPresentationStyle::Custom);
    bool completed = false;
    nav(1).topViewController()->presentViewController(shown, true, [&] { completed = true; });
    // The clock has not moved since the call. The transition still has to be reported as finished,
    // or the screen would remain in the state of being presented.
    EXPECT_TRUE(completed);
    EXPECT_EQ(shown->appearance(), platform::ViewController::Appearance::Appeared);
    EXPECT_DOUBLE_EQ(shownX(*shown), 0);
}

TEST_F(KSBaseNavigationControllerTest, InterruptedSlideStillCompletesTheTransition) {
    // Cut short by another animation of the same view, or by its animations being removed.
    for (bool replace : {true, false}) {
        auto shown = std::make_shared<ProbeScreen>();
        bool completed = false;
        nav(1).presentViewController(shown, true, [&] { completed = true; });
        // A third of the way into the slide, so there is an animation to cut short.
        advance(0.1);
        // The replacement animates the same transform and leaves it at 50, so the identity checked
        // below shows that ending the transition also resets the transform.
        if (replace)
            platform::View::animate(0.05, [&] { shown->view().setTransform(platform::AffineTransform::translation(50, 0)); });
        else
            shown->view().layer().removeAllAnimations();
        advance(0.5);
        EXPECT_TRUE(completed) << replace;
        EXPECT_NE(shown->presentingViewController(), nullptr);
        EXPECT_EQ(shown->appearance(), platform::ViewController::Appearance::Appeared);
        EXPECT_FALSE(shown->isBeingPresented());
        EXPECT_EQ(shown->view().transform(), platform::AffineTransform::identity());

        // The way out is interrupted as well: the screen must still be taken down and not stay
        // half dismissed.
        shown->dismissViewController(true);
        advance(0.1);
        shown->view().layer().removeAllAnimations();
        advance(0.5);
        EXPECT_EQ(shown->presentingViewController(), nullptr) << replace;
        EXPECT_EQ(shown->appearance(), platform::ViewController::Appearance::Disappeared);
    }
}

TEST_F(KSBaseNavigationControllerTest, TabRootsGetTheAppsBarAndOtherNavigationControllers) {
    auto root = std::make_shared<KSTabBaseViewController>();
    nav(2).setViewControllers({root}, false);
    // The bar is put in the wrong state on purpose, hidden and translucent, before the tab is
    // shown. Selecting the tab has to undo both and set the tint.
    nav(2).setNavigationBarHidden(true, false);
    nav(2).navigationBar().setTranslucent(true);
    select(2);
    EXPECT_FALSE(nav(2).isNavigationBarHidden());
    EXPECT_FALSE(nav(2).navigationBar().isTranslucent());
    ASSERT_TRUE(nav(2).navigationBar().barTintColor);
    EXPECT_EQ(*nav(2).navigationBar().barTintColor, platform::Color::rgb255(29, 73, 123));

    // The orientation follows the top screen.
    struct Landscape : platform::ViewController {
        unsigned supportedInterfaceOrientations() const override { return platform::OrientationMaskLandscape; }
    };
    auto yy = std::make_shared<YYNavigationController>(std::make_shared<Landscape>());
    // Rotation is refused even though the supported orientations are taken from the top screen.
    EXPECT_FALSE(yy->shouldAutorotate());
    EXPECT_EQ(yy->supportedInterfaceOrientations(), platform::OrientationMaskLandscape);

    // The retro push and pop go without the controller's own slide, under a layer transition.
    auto next = std::make_shared<ProbeScreen>();
    UINavigationControllerRetro::pushViewControllerRetro(nav(2), next);
    EXPECT_EQ(nav(2).topViewController(), next.get());
    // With the usual animated push the controller would still be in transition here. The new
    // screen is already on top, and the movement comes from the layer alone.
    EXPECT_FALSE(nav(2).isTransitioning());
    // The keys are read before the clock moves, while the layer transition is still attached.
    auto keys = nav(2).view().layer().animationKeys();
    EXPECT_FALSE(keys.empty());
    UINavigationControllerRetro::popViewControllerRetro(nav(2));
    // The pop takes effect at once too, without time passing.
    EXPECT_EQ(nav(2).topViewController(), root.get());
}
