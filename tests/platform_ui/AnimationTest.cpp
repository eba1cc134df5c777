/*
 * These tests start animations on a view or a layer, move the media clock by hand with advance(),
 * and compare the model value, which changes at once, with the presentation value, which follows
 * the clock. Completion callbacks write into local variables, so a test can tell how often a block
 * reported and whether it finished or was replaced. The later tests go below View::animate to the
 * layer: its own time for pausing, animation groups, and the ownership a running animation
 * creates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UIFixture.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

using namespace platform;

using AnimationTest = UIFixture;

TEST_F(AnimationTest, ViewAnimationMovesOnTheClockAndCompletesOnce) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    int completions = 0;
    bool finished = false;
    AnimationOptions linear;
    // With a linear curve the shown value is proportional to the time passed, so the numbers below
    // can be worked out by hand.
    linear.curve = AnimationCurve::Linear;
    View::animate(
        2.0, [&] { v->setFrame(Rect(100, 0, 10, 10)); v->setAlpha(0); },
        [&](bool f) {
            ++completions;
            finished = f;
        },
        linear);
    // The model has the new values at once; what shows moves with the clock.
    EXPECT_EQ(v->frame().x(), 100);
    EXPECT_DOUBLE_EQ(v->presentationFrame().x(), 0);
    // A quarter of the 2 s: x is 0.25 * 100 = 25 and opacity is 1 - 0.25 = 0.75.
    advance(0.5);
    EXPECT_NEAR(v->presentationFrame().x(), 25, 1e-6);
    EXPECT_NEAR(v->presentation().opacity, 0.75, 1e-6);
    // The clock now stands at 1.999 s, a millisecond short of the end, so the completion must
    // still be waiting.
    advance(1.499);
    EXPECT_EQ(completions, 0);
    advance(0.001);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(v->layer().animationCount(), 0u);
    EXPECT_EQ(v->presentationFrame().x(), 100);
    // Going far past the end must not report a second time.
    advance(5);
    EXPECT_EQ(completions, 1);
}

TEST_F(AnimationTest, ReplacedAnimationCompletesUnfinishedAndDelayWaits) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<bool> results;
    View::animate(1.0, [&] { v->setAlpha(0); }, [&](bool f) { results.push_back(f); });
    advance(0.5);
    AnimationOptions delayed;
    delayed.delay = 1.0;
    delayed.curve = AnimationCurve::Linear;
    View::animate(1.0, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); }, delayed);
    advance(0);  // the replaced block reports from the loop
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    // During the delay the new animation holds its start value (the alpha shown at the change).
    double shown = v->presentation().opacity;
    advance(0.9);
    EXPECT_NEAR(v->presentation().opacity, shown, 1e-9);
    advance(0.6);  // 0.5 s into the second animation
    EXPECT_NEAR(v->presentation().opacity, shown + (1 - shown) * 0.5, 1e-6);
    // 0.9 + 0.6 + 0.5 = 2.0 s, which is the 1 s delay plus the 1 s duration.
    advance(0.5);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1]);
}

TEST_F(AnimationTest, BlockWithoutChangesStillCompletes) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    int done = 0;
    // An unfinished report would add 100, so a result of exactly 1 proves one call with true. The
    // call comes from the loop even at advance(0), not from inside animate() and not after 0.3 s.
    View::animate(0.3, [&] { v->setAlpha(1); }, [&](bool f) { done += f ? 1 : 100; });
    EXPECT_EQ(done, 0);
    advance(0);
    EXPECT_EQ(done, 1);
}

TEST_F(AnimationTest, PausedRotationStandsStillAndResumesWhereItStopped) {
    auto layer = std::make_shared<Layer>();
    layer->setBounds(Rect(0, 0, 10, 10));
    auto spin = BasicAnimation::make("transform");
    spin->fromValue = Transform3D::identity();
    spin->toValue = Transform3D::rotation(M_PI, 0, 0, 1);
    spin->duration = 1.0;
    // Each repeat adds to the angle the one before it ended on, so the layer turns on by half a
    // turn a second instead of jumping back to zero.
    spin->cumulative = true;
    spin->repeatCount = INFINITY;
    spin->removedOnCompletion = false;
    layer->addAnimation(spin);
    advance(0.25);
    EXPECT_NEAR(layer->presentation().transform.rotationZ(), M_PI / 4, 1e-6);
    advance(1.0);  // 1.25 half-turns: 225 degrees, which reads as -135
    EXPECT_NEAR(layer->presentation().transform.rotationZ(), -3 * M_PI / 4, 1e-6);

    // Pause: the layer's time stops.
    double t = layer->convertFromGlobal(mediaTime());
    // At speed 0 the layer's time stands at its offset, so the offset must be the time read just
    // before; otherwise the angle would jump on pausing.
    layer->setSpeed(0);
    layer->setTimeOffset(t);
    double angle = layer->presentation().transform.rotationZ();
    advance(3.0);
    EXPECT_NEAR(layer->presentation().transform.rotationZ(), angle, 1e-9);

    // Resume: it goes on from the same angle.
    double paused = layer->timeOffset();
    layer->setSpeed(1);
    layer->setTimeOffset(0);
    // The begin time is cleared first because the conversion in the next line depends on it. That
    // line then moves the start by the time spent paused, here 3 s.
    layer->setBeginTime(0);
    layer->setBeginTime(layer->convertFromGlobal(mediaTime()) - paused);
    EXPECT_NEAR(layer->presentation().transform.rotationZ(), angle, 1e-6);
    advance(0.25);
    EXPECT_NEAR(layer->presentation().transform.rotationZ(), angle + M_PI / 4, 1e-6);
}

TEST_F(AnimationTest, GroupAutoreversesAndEndsWhereItStarted) {
    auto layer = std::make_shared<Layer>();
    layer->setBounds(Rect(0, 0, 10, 10));
    auto rot = BasicAnimation::make("transform.rotation.z");
    rot->toValue = 4 * M_PI;
    rot->duration = 0.75;
    auto scale = BasicAnimation::make("transform.scale");
    scale->toValue = 0.0;
    scale->duration = 0.75;
    auto group = std::make_shared<AnimationGroup>();
    group->animations = {rot, scale};
    group->duration = 0.75;
    group->autoreverses = true;
    // One count covers the way there and back, so the group lasts 2 * 0.75 = 1.5 s.
    group->repeatCount = 1;
    bool stopped = false;
    group->onStop = [&](bool f) { stopped = f; };
    layer->addAnimation(group, "animationGroup");
    advance(0.75);
    EXPECT_NEAR(layer->presentation().transform.scaleFactor(), 0, 1e-6);
    // Halfway through the return leg the scale has climbed from 0 to 0.5.
    advance(0.375);
    EXPECT_NEAR(layer->presentation().transform.scaleFactor(), 0.5, 1e-6);
    advance(0.375);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(layer->presentation().transform.isIdentity());
}

TEST_F(AnimationTest, DroppingEveryAnimationReleasesAViewItsOwnCallbackHolds) {
    // A view whose running animation's completion holds the view: a toast fading out as the app
    // ends. Its loop of owners goes only when the animation is dropped without calling back.
    std::weak_ptr<View> weak;
    int completions = 0;
    {
        auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
        // The change block runs inside the call and may take v by reference. The completion copies
        // v, and that copy alone keeps the view alive once the scope ends.
        View::animate(2.0, [&] { v->setAlpha(0); }, [v, &completions](bool) { ++completions; });
        weak = v;
    }
    ASSERT_FALSE(weak.expired()) << "the running animation keeps its view";
    Layer::dropAllAnimations();
    EXPECT_TRUE(weak.expired());
    advance(5);
    EXPECT_EQ(completions, 0) << "a dropped animation does not call back";
}
