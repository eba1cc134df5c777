#pragma once
#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // Asked when the user taps a tab.
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    // Told after the user's tap changed the selection (not for selections made in code).
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// Screens side by side behind a tab bar; one is shown at a time. Switching tabs runs the
// appearance callbacks at once (no animation): the old screen's will-disappear, the new one's
// will-appear, then did-disappear and did-appear.
class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
    std::size_t selectedIndex() const { return selected_; }
    // Selects a tab in code (subclasses may hook it; taps on the bar go through it too).
    virtual void setSelectedIndex(std::size_t index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(const ViewController* vc);

    TabBar& tabBar();
    std::weak_ptr<TabBarControllerDelegate> delegate;

    // The user's tap on a tab (the bar and the test driver use it).
    void userSelected(std::size_t index);
    // The tab items changed; rebuild the bar.
    void refreshTabBar();
    // Pushed screens that hide the bottom bar hide it; popping back shows it again.
    void updateTabBarVisibility();
    Rect contentFrame() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    std::vector<ViewController*> appearanceChildren() const override;

protected:
    // Switches the shown screen without telling the delegate.
    void showTab(std::size_t index);

private:
    std::vector<std::shared_ptr<ViewController>> tabs_;
    std::shared_ptr<TabBar> bar_;
    std::size_t selected_ = 0;
    bool hiddenForPush_ = false;
};

}  // namespace platform
