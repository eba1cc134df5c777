// Zooming in the scroll view, the pinch recogniser and a single tap waiting for a double tap,
// all driven through the real touch delivery.
#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"

using namespace platform;

namespace {

using ZoomTest = UIFixture;

struct ZoomDelegate : ScrollViewDelegate {
    View* zooming = nullptr;
    int didZoom = 0;
    int began = 0;
    std::vector<double> ends;
    View* viewForZoomingInScrollView(ScrollView&) override { return zooming; }
    void scrollViewDidZoom(ScrollView&) override { ++didZoom; }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { ++began; }
    void scrollViewDidEndZooming(ScrollView&, View* v, double scale) override {
        EXPECT_EQ(v, zooming);
        ends.push_back(scale);
    }
};

}  // namespace

TEST_F(ZoomTest, SingleTapWaitsUntilTheDoubleTapHasFailed) {
    showWindow();
    auto outer = std::make_shared<View>(Rect(0, 0, 375, 667));
    auto inner = std::make_shared<View>(Rect(50, 100, 200, 200));
    outer->addSubview(inner);
    window->addSubview(outer);
    int singles = 0, doubles = 0;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    twice->numberOfTapsRequired = 2;
    outer->addGestureRecognizer(single);
    inner->addGestureRecognizer(twice);
    single->requireGestureRecognizerToFail(twice);

    // One tap: nothing until the double tap gives up waiting for its second tap.
    ASSERT_TRUE(TestDriver::tap(*inner));
    EXPECT_EQ(singles, 0);
    EXPECT_TRUE(single->isWaitingForFailure());
    advance(0.3);
    EXPECT_EQ(singles, 0);
    advance(0.1);
    EXPECT_EQ(singles, 1);
    EXPECT_FALSE(single->isWaitingForFailure());
    EXPECT_EQ(doubles, 0);

    // Two quick taps: the double tap, and the single tap fails.
    ASSERT_TRUE(TestDriver::doubleTap(*inner));
    EXPECT_EQ(doubles, 1);
    advance(1);
    EXPECT_EQ(singles, 1);
    EXPECT_FALSE(single->isWaitingForFailure());

    // Where the double tap never saw the touch, the single tap does not wait.
    ASSERT_TRUE(TestDriver::tapAt({300, 500}));
    EXPECT_EQ(singles, 2);

    // A later tap works as the first did.
    ASSERT_TRUE(TestDriver::tap(*inner));
    advance(0.4);
    EXPECT_EQ(singles, 3);
    EXPECT_EQ(doubles, 1);
}

TEST_F(ZoomTest, PinchReportsTheScaleOfTheFingersDistance) {
    showWindow();
    auto target = std::make_shared<View>(Rect(0, 0, 375, 667));
    window->addSubview(target);
    std::vector<GestureRecognizer::State> states;
    double last = 0;
    auto pinch = std::make_shared<PinchGestureRecognizer>([&](GestureRecognizer& g) {
        states.push_back(g.state());
        last = static_cast<PinchGestureRecognizer&>(g).scale();
    });
    target->addGestureRecognizer(pinch);
    ASSERT_TRUE(TestDriver::pinch(*target, 2.5));
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), GestureRecognizer::State::Began);
    EXPECT_EQ(states.back(), GestureRecognizer::State::Ended);
    EXPECT_DOUBLE_EQ(last, 2.5);
    EXPECT_EQ(pinch->state(), GestureRecognizer::State::Possible);  // reset once the fingers are up
    states.clear();
    ASSERT_TRUE(TestDriver::pinch(*target, 0.5));
    EXPECT_DOUBLE_EQ(last, 0.5);
    // One finger alone is no pinch.
    states.clear();
    ASSERT_TRUE(TestDriver::tap(*target));
    TestDriver::drag({100, 100}, {200, 300});
    EXPECT_TRUE(states.empty());
}

TEST_F(ZoomTest, ScrollViewZoomsItsViewBetweenTheLimits) {
    showWindow();
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 375, 667));
    auto content = std::make_shared<View>(scroll->bounds());
    scroll->addSubview(content);
    window->addSubview(scroll);
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->zooming = content.get();
    scroll->delegate = delegate;
    EXPECT_EQ(scroll->pinchGestureRecognizer(), nullptr);  // no zooming with equal limits
    scroll->setMaximumZoomScale(3);
    ASSERT_NE(scroll->pinchGestureRecognizer(), nullptr);

    // Without animation, about the middle of what is shown.
    scroll->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(content->transform(), AffineTransform::scale(2, 2));
    EXPECT_EQ(content->frame(), Rect(0, 0, 750, 1334));
    EXPECT_EQ(scroll->contentSize(), Size(750, 1334));
    EXPECT_EQ(scroll->contentOffset(), Point(187.5, 333.5));
    EXPECT_EQ(delegate->didZoom, 1);
    EXPECT_TRUE(delegate->ends.empty());

    // Animated: steps over 0.3 s, then one end at the clamped scale.
    scroll->setZoomScale(9, true);
    EXPECT_TRUE(scroll->isZoomAnimating());
    advance(0.15);
    EXPECT_GT(scroll->zoomScale(), 2);
    EXPECT_LT(scroll->zoomScale(), 3);
    EXPECT_TRUE(delegate->ends.empty());
    advance(0.2);
    EXPECT_FALSE(scroll->isZoomAnimating());
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    ASSERT_EQ(delegate->ends, std::vector<double>{3});
    EXPECT_GT(delegate->didZoom, 3);
    EXPECT_EQ(content->bounds().size, Size(375, 667));  // the view's own size stays

    // A pinch together down to the minimum and no further; the point under the fingers stays.
    scroll->setZoomScale(1);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    ASSERT_TRUE(TestDriver::pinch(*scroll, 2));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    // The fingers move one after the other: their middle wavers by a point on the way.
    EXPECT_NEAR(scroll->contentOffset().x, 187.5, 2);
    EXPECT_NEAR(scroll->contentOffset().y, 333.5, 1e-9);
    EXPECT_EQ(delegate->began, 2);
    ASSERT_EQ(delegate->ends.size(), 2u);
    EXPECT_DOUBLE_EQ(delegate->ends.back(), 2);
    ASSERT_TRUE(TestDriver::pinch(*scroll, 0.25));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
    ASSERT_TRUE(TestDriver::pinch(*scroll, 5));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);

    // A delegate that shrinks the content keeps the offset inside it.
    struct Shrinking : ZoomDelegate {
        void scrollViewDidZoom(ScrollView& s) override { s.setContentSize({s.contentSize().width, 667}); }
    };
    auto shrinking = std::make_shared<Shrinking>();
    shrinking->zooming = content.get();
    scroll->delegate = shrinking;
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->contentOffset().y, 0);

    // Without a zooming view nothing zooms.
    shrinking->zooming = nullptr;
    scroll->setZoomScale(1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
}
