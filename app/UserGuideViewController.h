#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/ui/ScrollView.h"

class GuideViewControllerDelegate;

namespace platform {
class Button;
class PageControl;
}  // namespace platform

// The first-run guide: four pictures in the user's language (Chinese, Korean or English) to
// swipe through, page dots, and an enter button on the last picture. Shown on the first launch
// after every installation or update; the status bar is hidden while it is up. It does not run
// the base screen's own set-up, so it has no busy-camera overlay.
class UserGuideViewController : public DDBaseViewController, public platform::ScrollViewDelegate {
public:
    static constexpr int kPageCount = 4;

    void viewDidLoad() override;

    // The picture names of the four pages for the user's first preferred language.
    static std::array<std::string, kPageCount> pictureNames();

    // The page dot follows the page the swipe came to rest on.
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    // The page of a horizontal offset in a scroll view of a width; page 0 for a width of 0.
    static int pageForOffset(double offsetX, double width);
    // The enter button: the status bar comes back, then the delegate is told.
    void guideViewFinish();

    std::weak_ptr<GuideViewControllerDelegate> delegate;
    platform::ScrollView* scrollView() const { return scrollView_.get(); }
    platform::PageControl* pageControl() const { return pageControl_.get(); }
    platform::Button* enterbutton() const { return enterbutton_.get(); }

private:
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::vector<std::string> imageList_;
    std::shared_ptr<platform::PageControl> pageControl_;
    std::shared_ptr<platform::Button> enterbutton_;
};
