#pragma once
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class SegmentedControl;
}

// The square tab's root screen (root of tab 0, the first screen after the launch screens):
// two pages side by side in a horizontally paging scroll view, recommended and latest videos,
// switched by a two-segment control in the navigation bar or by swiping. A plain screen: it
// takes no camera events and no network changes.
class KSSquareSegmentedViewController : public platform::ViewController, public platform::ScrollViewDelegate {
public:
    // Makes this screen the root of the tab bar's square tab, and the shop page the root of its
    // shop tab. The app calls it once at start-up.
    static void installRootHooks();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The control's value changed: scroll to its page.
    void segmentedControlSelected(platform::SegmentedControl& control);
    // A swipe came to rest: the control follows the page.
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    platform::ScrollView* scrollView() const { return scrollView_.get(); }
    platform::SegmentedControl* segmentedControl() const { return segmentedControl_.get(); }

private:
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
};
