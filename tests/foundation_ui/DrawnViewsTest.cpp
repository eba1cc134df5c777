/*
 * Lays out and renders several custom views, then checks them by frames, by delegate calls and by
 * single pixels. Index bar touches are built by hand and passed straight to the view's handlers.
 * Drawing is checked by rendering a view off screen at a chosen scale and measuring how dark or
 * bright chosen pixels are, so the sample points are picked from the geometry worked out for each
 * view. The tips tests also depend on the screen size, which is set before the overlay is built.
 */
#include <gtest/gtest.h>

#include "UIKitFixture.h"
#include "foundation/ui/LGTipsView.h"
#include "foundation/ui/YYCellRoundBackgroundView.h"
#include "foundation/ui/YYCropAroundBackgroundView.h"
#include "foundation/ui/YYIndexBarView.h"
#include "foundation/ui/YYLineView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

using platform::Image;
using platform::Rect;
using platform::View;

namespace {

// A finger on a view at a point of its own (the touch as a window would hand it over).
platform::Touches touchAt(const View& v, platform::Point p) {
    // The same place serves as current and previous location, so a touch made here carries no
    // movement; a drag is a series of separate calls.
    platform::Touch t;
    t.windowLocation = v.convertPointTo(p, nullptr);
    t.previousWindowLocation = t.windowLocation;
    return {t};
}

struct Recorder : YYIndexBarViewDelegate {
    std::vector<std::pair<int, std::string>> picks;
    void indexBar(YYIndexBarView&, int index, const std::string& title) override { picks.emplace_back(index, title); }
};

// White gives 0 and black gives 765, three channels of 255. Alpha is not counted, so a clear pixel
// with zero channels would read as fully dark; the views measured with it need a white background
// or fill.
int darkness(Image::RGBA p) { return 765 - (p.r + p.g + p.b); }

}  // namespace

using DrawnViewsTest = UIKitFixture;

TEST_F(DrawnViewsTest, IndexBarPlacesTitlesAndReportsTheTitleUnderTheFinger) {
    auto bar = std::make_shared<YYIndexBarView>(Rect(0, 0, 20, 168));
    window->addSubview(bar);
    bar->setIndexes({"A", "B", "C", "D", "E"});
    // The last title is flush with the bottom, 168 - 24 = 144, while the others go down in steps
    // of 34.56. The last gap is therefore wider: 144 - 103.68 = 40.32.
    std::vector<double> expected = {0, 34.56, 69.12, 103.68, 144};
    ASSERT_EQ(bar->subviews().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(bar->subviews()[i]->frame().y(), expected[i], 1e-4) << i;
        EXPECT_EQ(bar->subviews()[i]->frame().height(), 24);
    }
    auto rec = std::make_shared<Recorder>();
    bar->delegate = rec;
    // y = 40 falls in the second title, which spans 34.56 to 58.56, so this reports index 1.
    bar->touchesBegan(touchAt(*bar, {10, 40}));
    ASSERT_NE(bar->viewWithTag(YYIndexBarView::HighlightTag), nullptr);
    // The highlight lies behind the titles.
    EXPECT_EQ(bar->subviews().front()->tag(), YYIndexBarView::HighlightTag);
    bar->touchesMoved(touchAt(*bar, {10, 40}));   // a move reports again
    bar->touchesMoved(touchAt(*bar, {10, 500}));  // below every title: the last
    bar->touchesMoved(touchAt(*bar, {-1, 10}));   // left of the bar: nothing
    // Lifting the finger over the first title adds no pick; it just takes the highlight away.
    bar->touchesEnded(touchAt(*bar, {10, 10}));
    EXPECT_EQ(bar->viewWithTag(YYIndexBarView::HighlightTag), nullptr);
    std::vector<std::pair<int, std::string>> want = {{1, "B"}, {1, "B"}, {4, "E"}};
    EXPECT_EQ(rec->picks, want);
    // A cancelled touch ends the highlight too.
    bar->touchesBegan(touchAt(*bar, {10, 10}));
    bar->touchesCancelled(touchAt(*bar, {10, 10}));
    EXPECT_EQ(bar->viewWithTag(YYIndexBarView::HighlightTag), nullptr);
    // Re-laid out with a new height, the rule holds.
    bar->setFrame(Rect(0, 0, 20, 124));
    bar->layoutIfNeeded();
    // The last title again ends at the bottom edge: 124 - 24 = 100.
    EXPECT_NEAR(bar->subviews().back()->frame().y(), 100, 1e-6);
}

TEST_F(DrawnViewsTest, LineViewKeepsWholePositionsAndDrawsThem) {
    auto lines = std::make_shared<YYLineView>(Rect(0, 0, 40, 40));
    lines->setBackgroundColor(platform::Color::whiteColor());
    lines->addHorizontalLine(10);
    // The position is cut to a whole number, not rounded: 10.7 becomes 10 and falls on the line
    // already there, so one entry remains.
    lines->addHorizontalLine(10.7f);
    lines->addVerticalLine(30.2f);
    EXPECT_EQ(lines->dictHorizontal().size(), 1u);
    EXPECT_EQ(lines->dictHorizontal().at(10), "1");
    Image img = platform::Renderer::renderView(*lines, 1);
    EXPECT_GT(darkness(img.pixel(5, 9)) + darkness(img.pixel(5, 10)), 300);  // the line straddles y = 10
    EXPECT_EQ(darkness(img.pixel(5, 20)), 0);
    // 30.2 is kept as 30, and this line too may spread over the pixels on both sides, so their
    // darkness is added up.
    EXPECT_GT(darkness(img.pixel(29, 5)) + darkness(img.pixel(30, 5)), 300);
    lines->removeAllLines();
    EXPECT_TRUE(lines->dictVertical().empty());
}

TEST_F(DrawnViewsTest, OnlyRowWithoutOuterLinesShowsNoTopOrBottomBorder) {
    auto make = [](bool showLines) {
        auto bg = std::make_shared<YYCellRoundBackgroundView>(Rect(0, 0, 100, 44));
        bg->fillColor = platform::Color::whiteColor();
        bg->borderColor = platform::Color::blackColor();
        // An Only row is first and last at once, so both its top and its bottom border depend on
        // showTopAndBottomSepLine.
        bg->setPosition(YYCellRoundBackgroundView::Only);
        bg->showTopAndBottomSepLine = showLines;
        return bg;
    };
    // 100 x 44 points at scale 2 make 200 x 88 pixels: row 87 is the last one, and column 100 is
    // the middle, away from the rounded corners.
    Image with = platform::Renderer::renderView(*make(true), 2);
    Image without = platform::Renderer::renderView(*make(false), 2);
    // Scale 2: the border is half a point, one pixel, at the very top and bottom rows.
    EXPECT_GT(darkness(with.pixel(100, 0)), 200);
    EXPECT_GT(darkness(with.pixel(100, 87)), 200);
    EXPECT_EQ(darkness(without.pixel(100, 0)), 0);
    EXPECT_EQ(darkness(without.pixel(100, 87)), 0);
    // The side borders stay.
    EXPECT_GT(darkness(without.pixel(0, 44)), 200);
}

TEST_F(DrawnViewsTest, RoundCropLeavesATransparentCircleWithTheExpansion) {
    auto back = std::make_shared<View>(Rect(0, 0, 200, 200));
    back->setBackgroundColor(platform::Color::whiteColor());
    auto crop = std::make_shared<YYCropAroundBackgroundView>(back->bounds());
    crop->frameCrop = Rect(50, 70, 100, 60);
    crop->boolCropIsRound = true;
    // The radius is half the shorter side of the crop frame plus this expansion: 60 / 2 + 5 = 35,
    // about the frame's centre (100, 100).
    crop->intRoundRadiusExpend = 5;
    back->addSubview(crop);
    Image img = platform::Renderer::renderView(*back, 1);
    // Inside radius 35 of (100, 100) the white shows through; outside it is darkened.
    EXPECT_EQ(img.pixel(100, 100), (Image::RGBA{255, 255, 255, 255}));
    // 33 below the centre is clear only thanks to the expansion, since a radius of 30 would leave
    // it dark. The next sample is 37 away and lies outside.
    EXPECT_EQ(img.pixel(100, 133), (Image::RGBA{255, 255, 255, 255}));
    EXPECT_LT(img.pixel(100, 137).r, 200);
    EXPECT_LT(img.pixel(10, 10).r, 200);
}

TEST_F(DrawnViewsTest, TipsCardFollowsTheScreenNotTheOverlay) {
    struct Case {
        double w, h, cardW, cardH;
    };
    // The card takes two thirds of the screen width, and its height is 120 scaled by the screen
    // height over 736: 568 * 120 / 736 = 92.609.
    for (auto c : {Case{320, 568, 213.333, 92.609}, Case{414, 736, 276, 120}}) {
        setScreen(c.w, c.h);
        auto tips = std::make_shared<LGTipsView>(Rect(0, 0, c.w, c.h));
        EXPECT_NEAR(tips->card().frame().width(), c.cardW, 1e-3);
        EXPECT_NEAR(tips->card().frame().height(), c.cardH, 1e-3);
        EXPECT_NEAR(tips->card().center().x, c.w / 2, 1e-9);
        EXPECT_NEAR(tips->card().center().y, c.h / 2, 1e-9);
        EXPECT_EQ(tips->labelTip().numberOfLines(), 2);
        // The label starts 10 above the middle of the card: on the 736 screen, 120 * 0.5 - 10 =
        // 50.
        EXPECT_NEAR(tips->labelTip().frame().y(), c.h * 120 / 736 * 0.5 - 10, 1e-9);
    }
    // Built without a frame: the card keeps the screen's size; the dimming grows with the overlay.
    auto bare = std::make_shared<LGTipsView>();
    // The screen is still 414 x 736 from the last case, hence a card of 276 although the overlay
    // began without a size.
    bare->setFrame(Rect(0, 0, 414, 736));
    EXPECT_NEAR(bare->card().frame().width(), 276, 1e-9);
    EXPECT_EQ(bare->subviews().front()->frame(), Rect(0, 0, 414, 736));
    EXPECT_NEAR(bare->card().center().x, 207, 1e-9);
}

TEST_F(DrawnViewsTest, TipsOverlaySwallowsTouchesAndDoubleTapHidesEveryOverlayInTheMainWindow) {
    auto a = std::make_shared<LGTipsView>(window->bounds());
    auto b = std::make_shared<LGTipsView>(window->bounds());
    window->addSubview(a);
    window->addSubview(b);
    // The dimming layer takes the touch, not the views under the overlay.
    View* hit = window->hitTest({10, 10});
    ASSERT_TRUE(hit);
    // b was added last and lies on top, so the hit must belong to it and not to a.
    EXPECT_TRUE(hit->isDescendantOf(b.get()));
    struct Told : LGTipsViewDelegate {
        int n = 0;
        void tipsView(LGTipsView&) override { ++n; }
    };
    auto told = std::make_shared<Told>();
    a->delegate = told;
    a->doubleTap();
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(a->superview(), window.get());  // hidden, not removed
    EXPECT_EQ(told->n, 1);
    // The delegate is told again even though the overlay is already hidden.
    a->miss();
    EXPECT_EQ(told->n, 2);
}
