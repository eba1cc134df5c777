#pragma once
// Header only: included by the test binaries that start the app shell.
#include <optional>

#include "app/KSAppShellHooks.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/JJScreenControl.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComposeViewController.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Picture.h"

namespace testing_support {

// Every process-wide service the shell touches, back to its first state.
inline void resetShellServices() {
    platform::Application::resetShared();
    platform::Picture::clearCache();
    platform::ImageLoader::resetShared();
    platform::LocalNotificationCenter::resetShared();
    platform::NetworkStatusMonitor::resetShared();
    platform::QQService::resetShared();
    platform::WeChatService::resetShared();
    platform::WeiboService::resetShared();
    platform::ComposeViewController::resetShared();
    platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
    platform::NetworkInterfaces::setAddressesOverride(std::nullopt);
    platform::Reachability::setSimulatedStatus(std::nullopt);
    KSAppShellHooks::resetShared();
    KSAppShellHooks::shared().resetDownloadedMedia = {};
    KSRequestManager::resetShared();
    DDUserData::resetShared();
    JJScreenControl::resetShared();
    QuickNoteView::resetShared();  // a toast left queued would outlive the test's main loop
    // The album tab's phone page reads the library when the tab bar is built: the next test's
    // home gets a library of its own.
    platform::PhotoLibrary::resetShared();
}

}  // namespace testing_support
