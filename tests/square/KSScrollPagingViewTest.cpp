// The banner carousel on the virtual clock: it turns every 4 seconds and wraps, its dots follow,
// a swipe moves on from where it lands, a new list starts again, and taps reach the delegate.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "square/KSScrollPagingView.h"
#include "support/TestHome.h"

namespace {

using nlohmann::json;

// Drives one carousel, built per test at the screen's width, by moving the run loop's virtual
// clock and reading the scroll offset and the dots back. setCarousel() starts the 4-second beat,
// so the tests count their seconds from that call. The fixture is itself the carousel's delegate:
// a tap comes back through scrollPagingViewWithButtons() and is kept in tapped by the button's
// tag.
class KSScrollPagingViewTest : public testing_support::TestHome, public KSScrollPagingViewDelegate {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::RunLoop::main().setVirtualTime(true);
        w = platform::Screen::bounds().width;
        carousel = std::make_shared<KSScrollPagingView>(platform::Rect(0, 0, w, w * 9 / 16));
    }
    void TearDown() override {
        carousel.reset();
        TestHome::TearDown();
    }
    static std::vector<KSCarouselObject> banners(int n) {
        std::vector<KSCarouselObject> out;
        for (int i = 0; i < n; ++i) out.push_back(KSCarouselObject::modelWithDictionary(json{{"type", "2"}, {"name", std::to_string(i)}}));
        return out;
    }
    void advance(double s) {
        platform::RunLoop::main().advance(
            std::chrono::duration_cast<platform::RunLoop::Duration>(std::chrono::duration<double>(s)));
    }
    // Rounds to the nearest page, since a banner is w wide: an offset of 1.6 w gives int(2.1),
    // page 2.
    int page() const { return static_cast<int>(carousel->scrollView()->contentOffset().x / w + 0.5); }
    void scrollPagingViewWithButtons(platform::Button& button) override { tapped.push_back(button.tag()); }

    double w = 0;
    std::shared_ptr<KSScrollPagingView> carousel;
    std::vector<int> tapped;
};

TEST_F(KSScrollPagingViewTest, FourBannersTurnEveryFourSecondsAndWrapWithTheirDots) {
    carousel->setCarousel(banners(4));
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 4);
    EXPECT_EQ(carousel->imageViews().size(), 4u);
    EXPECT_EQ(page(), 0);
    advance(3.9);
    EXPECT_EQ(page(), 0);  // nothing before 4 s
    advance(0.6);          // the tick at 4 s and its scroll
    std::vector<int> pages{page()}, dots{carousel->pageControl()->currentPage()};
    // The clock stands at 4.5 s, so these reads fall at 8.5, 12.5, 16.5 and 20.5 s, half a second
    // after a tick, when the scroll has ended.
    for (int i = 0; i < 4; ++i) {
        advance(4.0);
        pages.push_back(page());
        dots.push_back(carousel->pageControl()->currentPage());
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_EQ(dots, pages);
    EXPECT_EQ(carousel->currentPage(), 1);
}

TEST_F(KSScrollPagingViewTest, OneBannerStaysAndNoBannerShowsNoDot) {
    carousel->setCarousel(banners(1));
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 1);
    advance(8.5);
    EXPECT_EQ(carousel->scrollView()->contentOffset().x, 0);
    carousel->setCarousel({});
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 0);
    EXPECT_TRUE(carousel->imageViews().empty());
    advance(8.5);  // ticks on an empty strip do nothing harmful
    EXPECT_EQ(carousel->scrollView()->contentOffset().x, 0);
}

TEST_F(KSScrollPagingViewTest, ASwipeMovesTheDotAndTheNextTickGoesOnFromThere) {
    carousel->setCarousel(banners(4));
    advance(1);
    // The swipe comes at 1 s and does not restart the beat: the clock then goes to 4.5 s, past the
    // tick at 4 s, which turns page 2 to 3. A timer restarted by the swipe would not tick before 5
    // s.
    carousel->scrollView()->setContentOffset({2 * w, 0});
    EXPECT_EQ(carousel->pageControl()->currentPage(), 2);
    advance(3.5);  // the tick at 4 s
    EXPECT_EQ(page(), 3);
}

TEST_F(KSScrollPagingViewTest, ANewListStartsAgainWithItsOwnDots) {
    carousel->setCarousel(banners(4));
    advance(8.5);
    EXPECT_EQ(page(), 2);
    carousel->setCarousel(banners(2));
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 2);
    // The old timer's next tick would come at 12 s, and this goes to 12.4 s, so a timer left over
    // from the first list would show here as a turned page.
    advance(3.9);
    EXPECT_EQ(page(), 0);  // a fresh 4-second timer
    advance(0.6);
    EXPECT_EQ(page(), 1);
    advance(4);
    EXPECT_EQ(page(), 0);
}

TEST_F(KSScrollPagingViewTest, ATapReachesTheDelegateWithTheBannersIndex) {
    auto window = std::make_shared<platform::Window>();
    window->addSubview(carousel);
    window->makeKeyAndVisible();
    // The deleter does nothing because the test framework owns the fixture; a plain shared_ptr
    // would delete it a second time.
    auto self = std::shared_ptr<KSScrollPagingViewDelegate>(this, [](KSScrollPagingViewDelegate*) {});
    carousel->delegateInADScrollPagingView = self;
    carousel->setCarousel(banners(3));
    platform::TestDriver::settle();
    ASSERT_TRUE(platform::TestDriver::tapIdentifier("square-banner-0"));
    carousel->scrollView()->setContentOffset({w, 0});
    platform::TestDriver::settle();
    ASSERT_TRUE(platform::TestDriver::tapIdentifier("square-banner-1"));
    EXPECT_EQ(tapped, (std::vector<int>{0, 1}));
    // The carousel goes with its last holder: its timer holds it only weakly.
    std::weak_ptr<KSScrollPagingView> weak = carousel;
    // Both holders must let go before the check: the window through its subview, then the
    // fixture's own pointer.
    carousel->removeFromSuperview();
    carousel.reset();
    window.reset();
    EXPECT_TRUE(weak.expired());
    // Passes the time of the next tick with the carousel already gone.
    advance(4.5);
}

}  // namespace
