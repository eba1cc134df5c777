// The guide overlays: the connection pager's bars, missing pictures, the card pagers' showing
// and hiding on the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ViewController.h"
#include "settings/KSADASGuidingView.h"
#include "settings/KSConnectionGuidingView.h"
#include "settings/KSInstallGuidingView.h"
#include "support/TestHome.h"

namespace {

using platform::Color;

class GuideOverlaysTest : public testing_support::TestHome {
protected:
    // The base fixture's set-up runs first because this override replaces it. Virtual time then
    // makes the main run loop move only when a test calls advance(), so slides finish without real
    // waiting.
    void SetUp() override {
        TestHome::SetUp();
        platform::RunLoop::main().setVirtualTime(true);
    }
    static platform::PicturePtr picture() { return platform::Picture::make(platform::Image(20, 20)); }
    // White marks the bar of the current page, so the tests read the selection from the bars'
    // background colours.
    static bool white(const platform::View& v) { return v.backgroundColor() == Color::whiteColor(); }
};

TEST_F(GuideOverlaysTest, ConnectionPagerPaintsOnlyBarsThatExist) {
    KSConnectionGuidingView pager(platform::Rect(0, 0, 300, 200), {picture(), picture()});
    // One bar per picture given, while the content below stays three pages wide: 3 * 300 = 900.
    ASSERT_EQ(pager.indicatorArray().size(), 2u);
    EXPECT_TRUE(white(*pager.indicatorArray()[0]));
    EXPECT_EQ(pager.guideScrollView()->contentSize().width, 900);
    // Bars 20 x 4, 30 points apart, centred on w / 2 - (n * 10 + (n - 1) * 5).
    EXPECT_EQ(pager.indicatorArray()[0]->frame(), platform::Rect(150 - 25, 196, 20, 4));
    // With n = 2 the offset is 2 * 10 + 1 * 5 = 25, so the bars start at 125 and 155 and the last
    // ends at 175, as far right of the middle (150) as the first starts left of it.
    EXPECT_EQ(pager.indicatorArray()[1]->frame().x(), 150 - 25 + 30);
    pager.showIndicatorAtIndex(1);
    EXPECT_FALSE(white(*pager.indicatorArray()[0]));
    EXPECT_TRUE(white(*pager.indicatorArray()[1]));
    // The third page of a pager made for three pictures has no bar with two: nothing changes.
    pager.showIndicatorAtIndex(2);
    // A negative index is ignored like one past the end, so bar 1 keeps its selection.
    pager.showIndicatorAtIndex(-1);
    EXPECT_TRUE(white(*pager.indicatorArray()[1]));
    // The vector type is spelled out to pick the picture constructor; the other one takes a number
    // in the same place.
    KSConnectionGuidingView empty(platform::Rect(0, 0, 300, 200), std::vector<platform::PicturePtr>{});
    empty.showIndicatorAtIndex(0);
    EXPECT_TRUE(empty.indicatorArray().empty());
}

TEST_F(GuideOverlaysTest, ConnectionHelpShowsTheFailureLinesForType2) {
    KSConnectionGuidingView help(platform::Rect(0, 0, 375, 667), 2);
    EXPECT_EQ(help.errorType(), 2);
    EXPECT_FALSE(help.guideImageView()->image());
    EXPECT_EQ(help.describeLabel()->text(), platform::Localization::string("camera_look_help"));
    KSConnectionGuidingView plain(platform::Rect(0, 0, 375, 667), 0);
    EXPECT_TRUE(plain.guideImageView()->image());
    const auto f = plain.guideImageView()->frame();
    EXPECT_DOUBLE_EQ(f.x() + f.width() / 2, 375.0 / 2);
    // The button is placed from the picture's bottom edge, so it moves with the picture's height.
    EXPECT_DOUBLE_EQ(plain.guideHelpBtn()->frame().y(), f.maxY() + 10);
}

TEST_F(GuideOverlaysTest, CardPagersSlideInAndOutAndFollowTheirPages) {
    auto father = std::make_shared<platform::ViewController>();
    auto overlay = std::make_shared<KSInstallGuidingView>(platform::Rect(1, 2, 3, 4));
    overlay->fatherController = father;
    EXPECT_EQ(overlay->frame().size, platform::Screen::bounds()) << "the given frame is ignored";
    overlay->show();
    // The overlay joins the father's view at once, before the clock moves; only the slide needs
    // the 400 ms.
    EXPECT_EQ(overlay->superview(), &father->view());
    platform::RunLoop::main().advance(std::chrono::milliseconds(400));
    EXPECT_EQ(overlay->scrollView().frame().x(), 0);
    for (const auto& card : overlay->cards()) {
        // Infinity would pass the greater-than-zero check, hence the separate test for a finite
        // height.
        EXPECT_TRUE(std::isfinite(card->frame().height()));
        EXPECT_GT(card->frame().height(), 0);
    }
    // Nine page widths would give page 9 by plain division. The end of scrolling is reported by
    // hand, since no finger drags here.
    overlay->scrollView().setContentOffset(platform::Point(overlay->scrollView().bounds().width() * 9, 0));
    overlay->scrollViewDidEndDecelerating(overlay->scrollView());
    EXPECT_EQ(overlay->pageControl().currentPage(), 3) << "never beyond the last card";
    overlay->hide();
    // Removal from the father's view is checked only once the slide out has had its time.
    platform::RunLoop::main().advance(std::chrono::milliseconds(400));
    EXPECT_EQ(overlay->superview(), nullptr);

    KSADASGuidingView adas;
    EXPECT_EQ(adas.cards().size(), 3u);
    EXPECT_FALSE(adas.playVideoButton);
}

}  // namespace
