#pragma once
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class KSSquareLatestTableViewController;
class KSSquareRecommendCollectionViewController;

namespace platform {
class Control;
class SegmentedControl;
}

// The square tab's root screen (root of tab 0, the first screen after the launch screens):
// two pages side by side in a horizontally paging scroll view, recommended and latest videos,
// switched by a two-segment control in the navigation bar or by swiping; every arrival on the
// latest page reloads it. When its view loads (once a launch) it shows the first-start hint
// (once ever, for 5 seconds or until tapped) and asks the maker's server whether newer firmware
// exists for the camera last connected; if so, and the square tab is still shown, the
// new-firmware card covers the window. A plain screen: it takes no camera events and no
// network changes.
class KSSquareSegmentedViewController : public platform::ViewController, public platform::ScrollViewDelegate {
public:
    // Makes this screen the root of the tab bar's square tab, and the shop page the root of its
    // shop tab. The app calls it once at start-up.
    static void installRootHooks();
    // The frame each page gives its list when it appears: the screen's width, as high as the
    // space between the navigation bar and the tab bar, so that the list's end can be reached.
    static platform::Rect pageListFrame();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The pages are base screens whose appearance puts the app's blue bar up: the square's
    // light bar and dark status bar are put back once they have appeared.
    void viewDidAppear(bool animated) override;

    // The control's value changed: scroll to its page.
    void segmentedControlSelected(platform::SegmentedControl& control);
    // A swipe came to rest: the control follows the page.
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    // The hint was tapped: it goes.
    void actionMiss(platform::Control& sender);
    // The firmware card's download button: the card goes and the firmware detail downloads.
    void actionDownload();

    static constexpr const char* kFirstStartKey = "firstStart";
    static constexpr int kFirmwareCardTag = 371;
    static constexpr double kHintDuration = 5.0;

    KSSquareLatestTableViewController* latestPage() const { return ksSquareLatestTableViewController_.get(); }
    KSSquareRecommendCollectionViewController* recommendPage() const {
        return ksSquareRecommendCollectionViewController_.get();
    }

    platform::ScrollView* scrollView() const { return scrollView_.get(); }
    platform::SegmentedControl* segmentedControl() const { return segmentedControl_.get(); }

private:
    void showFirstStartHint();
    void checkFirmware();
    void firmwareAnswer(const nlohmann::json& answer);

    std::shared_ptr<KSSquareLatestTableViewController> ksSquareLatestTableViewController_;
    std::shared_ptr<KSSquareRecommendCollectionViewController> ksSquareRecommendCollectionViewController_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
};
