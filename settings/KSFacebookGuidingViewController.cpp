/*
 * Fills the guiding base screen with two fixed pages and keeps the text and the button title in
 * step with the scroll position. Each scroll callback works out the page and hands it to the three
 * update methods.
 */
#include "settings/KSFacebookGuidingViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using namespace platform;

namespace {
const char* const kFacebookTexts[] = {"Search \"DO Deraze\" in Facebook", "Click \"Like\", interact with us"};
const char* const kFacebookButtons[] = {"Next step", "OK"};
}  // namespace

void KSFacebookGuidingViewController::viewDidLoad() {
    // The count is set first so that it is already in place while the base class's viewDidLoad
    // runs. The update methods check their index against it, so it must not exceed the two entries
    // of each text array.
    pageCounts = 2;
    KSGuidingBaseViewController::viewDidLoad();
    infoLabel->setText(kFacebookTexts[0]);
    bottomButton->setTitle(std::string(kFacebookButtons[0]));
    addPages({"facebook_guiding1", "facebook_guiding2"});
}

std::int64_t KSFacebookGuidingViewController::pageForOffset(double o, double w) { return o > 0.5 * w ? 1 : 0; }

void KSFacebookGuidingViewController::scrollViewDidScroll(ScrollView& scroll) {
    std::int64_t page = pageForOffset(scroll.contentOffset().x, scroll.bounds().width());
    updateLabelInfo(page);
    updateButtonInfo(page);
    updatePageInfo(page);
}

void KSFacebookGuidingViewController::updateLabelInfo(std::int64_t index) {
    if (index < 0 || index >= pageCounts) return;
    infoLabel->setText(kFacebookTexts[index]);
}

void KSFacebookGuidingViewController::updateButtonInfo(std::int64_t index) {
    if (index < 0 || index >= pageCounts) return;
    bottomButton->setTitle(std::string(kFacebookButtons[index]));
}
