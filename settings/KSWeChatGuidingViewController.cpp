/*
 * Runs a three-page guide in which the scroll position alone decides the label text, button title
 * and page indicator. Each scroll event turns the offset into a page index, and the three update
 * methods apply it.
 */
#include "settings/KSWeChatGuidingViewController.h"

#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using namespace platform;

namespace {
// Indexed by page like kWeChatButtons, so both arrays need pageCounts entries.
const char* const kWeChatTexts[] = {"setting_open_wechat_select_friend", "setting_search_kestro_tech", "setting_click_follow"};
const char* const kWeChatButtons[] = {"camera_next_step", "camera_next_step", "setting_I_know"};
}  // namespace

void KSWeChatGuidingViewController::viewDidLoad() {
    // Set ahead of the base's viewDidLoad so that the count already stands when the base runs.
    pageCounts = 3;
    KSGuidingBaseViewController::viewDidLoad();
    infoLabel->setText(Localization::string(kWeChatTexts[0]));
    addPages({"wechat_guiding1", "wechat_guiding2", "wechat_guiding3"});
}

// The page changes past its halfway point: at width 320, offset 160 gives 0, 161 gives 1 and 481
// gives 2.
std::int64_t KSWeChatGuidingViewController::pageForOffset(double o, double w) { return o > 1.5 * w ? 2 : o > 0.5 * w ? 1 : 0; }

void KSWeChatGuidingViewController::scrollViewDidScroll(ScrollView& scroll) {
    std::int64_t page = pageForOffset(scroll.contentOffset().x, scroll.bounds().width());
    updateLabelInfo(page);
    updateButtonInfo(page);
    updatePageInfo(page);
}

void KSWeChatGuidingViewController::updateLabelInfo(std::int64_t index) {
    if (index < 0 || index >= pageCounts) return;
    infoLabel->setText(Localization::string(kWeChatTexts[index]));
}

void KSWeChatGuidingViewController::updateButtonInfo(std::int64_t index) {
    if (index < 0 || index >= pageCounts) return;
    bottomButton->setTitle(Localization::string(kWeChatButtons[index]));
}
