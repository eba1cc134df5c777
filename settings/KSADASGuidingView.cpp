/*
 * Supplies the base pager with three localized texts and a title key, and picks the view that
 * hosts it.
 */
#include "settings/KSADASGuidingView.h"

#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace platform;

KSADASGuidingView::KSADASGuidingView(const Rect&)
    : KSGuideCardPagerView({Localization::string("ADAS_guiding1"), Localization::string("ADAS_guiding2"),
                            Localization::string("ADAS_guiding3")},
                           "setting_adas_use_tutorial") {}

// Returns null when there are no windows, since front() on an empty list is undefined.
View* KSADASGuidingView::hostView() {
    auto windows = Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}
