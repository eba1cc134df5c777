#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class PageControl;
}  // namespace platform

// The card pager the install-guide and driver-assistance overlays share: over the whole screen
// at black 0.7, cards of pictures that slide in from the right when shown and out to the left
// when hidden (0.3 s each), each with a close button and the guide's title, and a page control
// under them. Card height follows the first picture's proportions; a missing picture counts as
// height 0 (no division by its width). Main thread only.
class KSGuideCardPagerView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kSlideDuration = 0.3;

    // Slides the cards in (offset and page back to 0).
    void show();
    // Slides them out and leaves the view hierarchy 0.3 s later.
    void hide();
    void pageControlValueChange();
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    platform::ScrollView& scrollView() const { return *scrollView_; }
    platform::PageControl& pageControl() const { return *pageControl_; }
    const std::vector<std::shared_ptr<platform::ImageView>>& cards() const { return cards_; }

protected:
    // pictureNames: the cards' pictures; titleKey: the localized title on every card.
    KSGuideCardPagerView(const std::vector<std::string>& pictureNames, const std::string& titleKey);
    // Where show() adds the overlay.
    virtual platform::View* hostView() = 0;
    double cardWidth() const;
    double cardHeight() const { return cardHeight_; }

private:
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::PageControl> pageControl_;
    std::vector<std::shared_ptr<platform::ImageView>> cards_;
    double cardHeight_ = 0;
};
