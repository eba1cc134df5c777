#pragma once
#include "settings/KSGuidingBaseViewController.h"

// The two-page guide to the maker's Facebook page (offered outside China).
class KSFacebookGuidingViewController : public KSGuidingBaseViewController {
public:
    void viewDidLoad() override;
    void scrollViewDidScroll(platform::ScrollView& scroll) override;
    void updateLabelInfo(std::int64_t index) override;
    void updateButtonInfo(std::int64_t index) override;
    // The page shown while scrolling, from the content offset and the page width.
    static std::int64_t pageForOffset(double offset, double width);
};
