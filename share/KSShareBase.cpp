/*
 * Holds the content common to the share targets and gives them one way to present it through the
 * system compose sheet.
 */
#include "share/KSShareBase.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "share/KSShareContent.h"

KSShareBase::KSShareBase() : thumbImage(KSShareContent::defaultThumbImage()) {}

KSShareBase::~KSShareBase() = default;

void KSShareBase::shareWithComposeSheet(platform::ComposeServiceType type) const {
    auto sheet = platform::ComposeViewController::composeViewControllerForServiceType(type);
    if (!sheet) return;  // the service went away since the sheet was laid out
    sheet->removeAllImages();
    sheet->removeAllURLs();
    sheet->setInitialText(title);
    // A local video, or a web page without an address, goes out with the title alone.
    if (shareType == ShareTypeWebPage && shareURL)
        sheet->addURL(*shareURL);
    else if (shareType == ShareTypeImage)
        sheet->addImage(shareImage);
    sheet->completionHandler = [](platform::ComposeViewController::Result) {};
    auto windows = platform::Application::shared().windows();
    // Without a root screen there is nothing to present from, so the share ends silently.
    if (windows.empty() || !windows.front()->rootViewController()) return;
    windows.front()->rootViewController()->presentViewController(sheet, true);
}
