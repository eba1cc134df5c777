#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "square/KSCarouselObject.h"
#include "square/KSScrollPagingViewDelegate.h"

namespace platform {
class Button;
class ImageView;
class PageControl;
}  // namespace platform

// The banner strip at the top of the recommend page: one full-width picture per banner in a
// horizontally paging scroll view, page dots near the right edge, and a timer on the main loop
// that moves to the next banner every 4 seconds and wraps from the last to the first. A tap on
// a picture goes to the delegate with the banner's index as the button's tag. Each setCarousel
// builds the strip again at the first banner with a fresh timer; the timer runs for as long as
// the carousel lives (it holds it only weakly). Main thread only.
class KSScrollPagingView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kPagingInterval = 4.0;

    explicit KSScrollPagingView(const platform::Rect& frame);
    ~KSScrollPagingView() override;

    void setCarousel(std::vector<KSCarouselObject> pictures);
    const std::vector<KSCarouselObject>& pictures() const { return pictures_; }
    void setupScrollView();
    void setupPageControl();
    void startTimer();
    void stopTimer();
    void nextPage();
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void onButtonTapped(platform::Button& button);

    std::int64_t currentPage() const { return currentPage_; }
    void setCurrentPage(std::int64_t page) { currentPage_ = page; }

    std::weak_ptr<KSScrollPagingViewDelegate> delegateInADScrollPagingView;
    bool autoPaging = true;  // not consulted: paging is always automatic

    platform::ScrollView* scrollView() const { return scrollView_.get(); }
    platform::PageControl* pageControl() const { return pageControl_.get(); }
    const std::vector<std::shared_ptr<platform::ImageView>>& imageViews() const { return imageViews_; }
    bool isTimerRunning() const { return timer_ != 0; }

private:
    std::shared_ptr<KSScrollPagingView> self() { return std::static_pointer_cast<KSScrollPagingView>(shared_from_this()); }

    std::vector<KSCarouselObject> pictures_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::PageControl> pageControl_;
    std::vector<std::shared_ptr<platform::ImageView>> imageViews_;
    platform::RunLoop::TimerId timer_ = 0;
    std::int64_t currentPage_ = 0;
};
