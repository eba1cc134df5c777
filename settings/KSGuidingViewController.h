#pragma once
#include <cstdint>
#include <memory>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/ui/ScrollView.h"

namespace platform {
class Button;
class PageControl;
}  // namespace platform

class KSGuidingPageNote;

// A full-screen, horizontally paged picture guide: type 1 connecting the phone to the camera
// (3 pages), type 2 the driver assistance (4 pages), type 3 installing the camera (4 pages). A
// bottom button leads from page to page ("camera_next_step", tag 2000) and closes the guide on
// the last page ("setting_I_know", tag 2002); the back button closes it at any time. Made for
// one use: created, given its type once, pushed.
class KSGuidingViewController : public DDBaseViewController, public platform::ScrollViewDelegate {
public:
    static constexpr int kNextTag = 2000;
    static constexpr int kLastTag = 2002;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Stores the type and builds the pages and the back button (loads the view first).
    void setGuideType(std::int64_t type);
    std::int64_t guideType() const { return guideType_; }
    std::int64_t pageNoteCount() const { return pageNoteCount_; }

    void nextButtonTapped(platform::Button& sender);
    void backButtonTapped();
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    platform::ScrollView* baseScrollView() const { return baseScrollView_.get(); }
    platform::PageControl* pageControl() const { return pageControl_.get(); }
    platform::Button* nextButton() const { return nextButton_.get(); }
    KSGuidingPageNote* page(std::size_t index) const;
    std::int64_t x() const { return x_; }

private:
    void setScrollViewForGuiding();
    void dismissButtonCreate();

    std::int64_t guideType_ = 0;
    std::int64_t pageNoteCount_ = 0;
    std::int64_t x_ = 0;
    std::shared_ptr<platform::ScrollView> baseScrollView_;
    std::shared_ptr<platform::PageControl> pageControl_;
    std::shared_ptr<platform::Button> nextButton_;
    std::vector<std::shared_ptr<KSGuidingPageNote>> pages_;
};
