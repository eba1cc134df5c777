#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/screens/KSCarCameraViewControllerDelegate.h"
#include "foundation/screens/KSTabViewControllerDelegate.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// A container that shows its child screens side by side in a horizontally paged scroll view,
// under a row of equally wide tabs with a thin indicator below the selected one. Swiping
// moves the indicator along; tapping a tab scrolls to its page. Its navigation bar carries the
// app's title and a button that opens the camera settings.
//
// Given no children (or an empty list) it builds no tabs and no pages, and selects nothing.
class KSTabViewController : public platform::ViewController,
                            public platform::ScrollViewDelegate,
                            public KSCarCameraViewControllerDelegate {
public:
    static constexpr std::int64_t kNoTab = std::numeric_limits<std::int64_t>::max();
    static constexpr double kIndicatorHeight = 4;

    KSTabViewController();
    explicit KSTabViewController(std::vector<std::shared_ptr<platform::ViewController>> controllers);
    ~KSTabViewController() override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void setUpNavigationBar();
    void loadUI();

    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void selectTab(platform::Button& tab);
    void deselectAllTabs();
    // Nothing for an index outside the tabs.
    void selectTabNum(std::int64_t index);
    std::int64_t selectedTab() const { return selectedTab_; }
    // Pushes a new camera settings screen.
    void clickOnSettingButton() override;

    std::weak_ptr<KSTabViewControllerDelegate> delegate;

    float menuHeight() const { return menuHeight_; }
    float statusHeight() const { return statusHeight_; }
    float indicatorViewOriginalCentreX() const { return indicatorCentreX_; }
    float indicatorViewOriginalCentreY() const { return indicatorCentreY_; }
    float tabWidth() const { return tabWidth_; }
    platform::ScrollView* contentScrollView() const { return contentScrollView_.get(); }
    const std::optional<std::vector<std::shared_ptr<platform::ViewController>>>& controllers() const {
        return controllers_;
    }
    const std::vector<std::shared_ptr<platform::Button>>& tabs() const { return tabs_; }
    platform::View& indicatorView() const { return *indicatorView_; }
    // Kept for those who set them; the container does not.
    std::shared_ptr<platform::View> titleView;
    std::shared_ptr<platform::Button> settingButton;
    std::shared_ptr<platform::Label> appNameLable;

private:
    std::int64_t selectedTab_ = kNoTab;
    float menuHeight_ = 0, statusHeight_ = 0;
    float indicatorCentreX_ = 0, indicatorCentreY_ = 0;
    float tabWidth_ = 0;
    std::shared_ptr<platform::ScrollView> contentScrollView_;
    std::optional<std::vector<std::shared_ptr<platform::ViewController>>> controllers_;
    std::vector<std::shared_ptr<platform::Button>> tabs_;
    std::shared_ptr<platform::View> indicatorView_;
};
