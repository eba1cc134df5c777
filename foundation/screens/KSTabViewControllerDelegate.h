#pragma once

// Told by the paged top-tab container when the user picks a tab.
class KSTabViewControllerDelegate {
public:
    virtual ~KSTabViewControllerDelegate() = default;
    virtual void currentTabHasChanged(long index) { (void)index; }
};
