/*
 * Starts the app, chooses its root screen, and passes on network changes, reminders and URLs from
 * the share services. A launch shows either the guide, for a new build version, or the splash;
 * both end in splashViewControllerDidFinishedShow, which goes to the tab bar or, before the first
 * completed launch, to the video whose button leads there. initRootViewController is therefore
 * entered more than once, and its two flags tell it how far the launch has come. Stored callbacks
 * hold the delegate weakly.
 */
#include "app/AppDelegate.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "app/KSAppShellHooks.h"
#include "app/JJSplashViewController.h"
#include "app/KSAnalyticsControl.h"
#include "app/KSCarCameraFirstLaunchVideoViewController.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/KSLocalNotificationUtil.h"
#include "app/UserGuideViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSIPHelper.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/screens/DDBaseViewController.h"
#include "link/KSCarCameraCommand.h"

using namespace platform;

namespace {
constexpr const char* kCancelReminderKey = "cancelLocalNotificationSelf";

std::string lowerCase(std::string s) {
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace


AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    // The delayed call and the observer are registered under this object's address, so both are
    // withdrawn before it becomes invalid.
    RunLoop::main().cancelPerforms(this);
    NotificationCenter::defaultCenter().removeObserver(this);
    if (reachability_) reachability_->stopNotifier();
}

bool AppDelegate::didFinishLaunching(Application& app, const nlohmann::json&) {
    window_ = std::make_shared<Window>(Rect(Point{}, Screen::bounds()));
    window_->setBackgroundColor(Color::white(250.0 / 255.0));
    window_->makeKeyAndVisible();

    app.setStatusBarHidden(false);

    // Needs the delegate to be owned by a shared_ptr already, which is why this can't be done in
    // the constructor.
    auto self = shared_from_this();
    tecnentOAuth_ = QQService::makeAuthorization(kQQAppId, std::weak_ptr<QQService::SessionDelegate>(self));
    WeChatService::registerApp(kWeChatAppId);
    WeiboService::enableDebugMode(true);
    WeiboService::registerApp(kWeiboAppKey);

    KSAnalyticsControl::initAnalytics();
    KSAnalyticsControl::checkUpdate();

    startNotificationNetwork();
    // The splash has to exist before the root is chosen: a null root is ignored, and the window
    // would be left without a screen.
    initSplashViewController();
    initRootViewController();

    NetworkStatusMonitor::shared().startMonitoring();

    // Saved defaults outlive the process, so what the last run noted about the connection, the
    // camera's start and its card is reset before this run relies on it.
    KSUserDefaultsUtils::saveValue(nullptr, KSCarCameraViewController::kIsConnectKey);
    KSUserDefaultsUtils::saveBoolValue(false, DDBaseViewController::kStartCameraSuccessKey);
    KSUserDefaultsUtils::saveBoolValue(false, KSCarCameraCommand::kSDCardInsertedKey);

    // The reminder reaching the running app is handled like the system's callback.
    std::weak_ptr<AppDelegate> weak = self;
    LocalNotificationCenter::shared().setReceiveHandler([weak](const LocalNotification&) {
        if (auto d = weak.lock()) d->didReceiveLocalNotification();
    });
    return true;
}

unsigned AppDelegate::supportedInterfaceOrientations(Application&, Window*) { return OrientationMaskPortrait; }

void AppDelegate::willEnterForeground(Application&) { KSLocalNotificationUtil::cancelLocalNotification(); }

// The network may have changed while the app was inactive, so the status is read afresh instead of
// waiting for the next report.
void AppDelegate::didBecomeActive(Application&) { checkNetwork(); }

void AppDelegate::willTerminate(Application&) { saveContext(); }

void AppDelegate::didReceiveLocalNotification() { KSLocalNotificationUtil::cancelLocalNotification(); }

// Root-screen choice.

bool AppDelegate::isNeedShowGuide() {
    const std::string version = Bundle::buildVersion();
    auto& record = DDUserData::sharedAPPConfig();
    // Asking changes the answer: with "12" stored and build "13", the first call stores "13" and
    // returns true, and the next returns false. Call it once per decision.
    if (record.lastestVersion() == version) return false;
    record.setLastestVersion(version);
    record.savedata();
    return true;
}

void AppDelegate::initRootViewController() {
    if (!tabBarViewController_) tabBarViewController_ = std::make_shared<KSCarCameraTabBarController>();
    // The version check stands first, so a new version is recorded even when the guide has been
    // shown in this run.
    if (isNeedShowGuide() && !boolGuideViewIsShowAlredy_) {
        auto guide = std::make_shared<UserGuideViewController>();
        guide->delegate = std::weak_ptr<GuideViewControllerDelegate>(shared_from_this());
        resetRootViewControllerWithViewController(guide);
        boolGuideViewIsShowAlredy_ = true;
        // The guide takes the splash's place, so the next pass through here goes straight to the
        // tab bar.
        boolSplashViewControllerIsShowAlready_ = true;
        return;
    }
    if (boolSplashViewControllerIsShowAlready_) {
        resetRootViewControllerWithViewController(tabBarViewController_);
        return;
    }
    // Set before the splash is shown, because a splash with nothing to show finishes while loading
    // and calls back into this method. With the flag still false it would be shown again, without
    // end.
    boolSplashViewControllerIsShowAlready_ = true;
    showSplashViewContrller();
}

void AppDelegate::resetRootViewControllerWithViewController(const std::shared_ptr<ViewController>& root) {
    if (!window_ || !root) return;
    // Numbers each request so that an overtaken one can tell. The splash starts as 1; if it
    // finishes while loading, the tab bar is installed as 2, and on return 1 no longer matches, so
    // the splash is dropped.
    const std::uint64_t generation = ++rootGeneration_;
    // The screen is set up before it goes in: a launch screen that has nothing to show finishes
    // while it loads (the splash without an advertisement) and installs the next root itself,
    // which must not then be covered by the screen that handed over.
    root->viewPtr();
    if (generation != rootGeneration_) return;
    const auto& current = window_->rootViewController();
    // A screen presented over the current root is dismissed first, and the swap waits for that to
    // end. The number is compared again then, since a newer root may have been asked for
    // meanwhile.
    if (current && current->presentedViewController()) {
        std::weak_ptr<AppDelegate> weak = shared_from_this();
        current->dismissViewController(false, [weak, root, generation] {
            auto d = weak.lock();
            if (d && d->window_ && generation == d->rootGeneration_) d->window_->setRootViewController(root);
        });
        return;
    }
    window_->setRootViewController(root);
}

void AppDelegate::initSplashViewController() {
    // One splash serves the whole run, so its configuration is loaded once.
    if (splashViewController_) return;
    splashViewController_ = std::make_shared<JJSplashViewController>();
    splashViewController_->delegate = std::weak_ptr<JJSplashViewControllerDelegate>(shared_from_this());
    splashViewController_->loadConfig();
}

void AppDelegate::showSplashViewContrller() { resetRootViewControllerWithViewController(splashViewController_); }

void AppDelegate::splashViewControllerDidFinishedShow() {
    if (DDUserData::sharedAPPConfig().isBeforeLaunchedApp())
        initRootViewController();
    else
        showVideoViewController();
}

// From here on the guide follows the splash's path, so a first launch still gets the video.
void AppDelegate::guideDidFinishedShow() { splashViewControllerDidFinishedShow(); }

void AppDelegate::showVideoViewController() {
    auto video = std::make_shared<KSCarCameraFirstLaunchVideoViewController>();
    // The button keeps this action and the window keeps the screen. A strong reference would close
    // a ring from the delegate through its window back to itself.
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    video->bottomButton().addAction(TouchUpInside, [weak](Control&) {
        if (auto d = weak.lock()) d->clickVideoBottomButton();
    });
    resetRootViewControllerWithViewController(video);
}

void AppDelegate::clickVideoBottomButton() {
    // A region already saved is kept; the system's region is consulted only when there is none.
    if (KSUserDefaultsUtils::valueWithKey(KSRequestManager::kRegionKey).is_null()) {
        KSRequestManager::sharedManager();
        KSRequestManager::getCurrentCountryBySystemRegion();
    }
    auto& record = DDUserData::sharedAPPConfig();
    // Saved before moving on, so that later launches skip the video. Leaving the app before
    // pressing the button doesn't reach this, and the video comes again.
    record.setIsBeforeLaunchedApp(true);
    record.savedata();
    initRootViewController();
}

// Network watching.

void AppDelegate::startNotificationNetwork() {
    // Watches the way to the camera's host, not to the internet.
    reachability_ = Reachability::reachabilityWithHostName(KSSocketServer::kCameraHost);
    reachability_->startNotifier();
    // Only this watcher's reports: the HTTP client's internet-status monitor has a watcher of its
    // own, whose reports would otherwise run the handling a second time.
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    NotificationCenter::defaultCenter().addObserver(
        this, Reachability::kChangedNotification,
        [weak](const Notification& n) {
            if (auto d = weak.lock()) d->reachabilityChanged(n);
        },
        reachability_.get());
}

void AppDelegate::reachabilityChanged(const Notification& notification) {
    // The report may carry the status as an integer. If not, the watcher is asked, and with no
    // watcher the status is Unknown.
    const int status = notification.object.is_number_integer()
                           ? notification.object.get<int>()
                           : static_cast<int>(reachability_ ? reachability_->currentReachabilityStatus()
                                                            : NetworkStatus::Unknown);
    networkNotificationUpdateWithStatus(static_cast<std::uint32_t>(status));
    // The hook may be unset. It runs on reported changes only, not when checkNetwork rereads the
    // status on activation.
    if (auto& reset = KSAppShellHooks::shared().resetDownloadedMedia) reset();
}

void AppDelegate::checkNetwork() {
    const auto status = reachability_ ? reachability_->currentReachabilityStatus() : NetworkStatus::Unknown;
    networkNotificationUpdateWithStatus(static_cast<std::uint32_t>(static_cast<int>(status)));
}

void AppDelegate::networkNotificationUpdateWithStatus(std::uint32_t status) {
    // Stored before the notification is posted, so an observer that reads the status sees the new
    // value.
    networkStatusCurrent_ = status;
    NotificationCenter::defaultCenter().post(DDBaseViewController::kNetworkChangedNotification);
    // Being on the camera's Wi-Fi isn't enough; the phone must also have an address before the
    // reminder is registered.
    if (KSCarCameraWiFiUtil::checkWetherCarCameraWifi() && KSIPHelper::deviceIPAdress()) {
        KSLocalNotificationUtil::registerLocalNotification(1, Localization::string("camera_local_notification_connected_remind"));
        std::weak_ptr<AppDelegate> weak = shared_from_this();
        // Takes the reminder back after kReminderCancelSeconds. The call is filed under this
        // object, which lets the destructor cancel it.
        RunLoop::main().performAfter(this, kCancelReminderKey,
                                     std::chrono::duration_cast<RunLoop::Duration>(
                                         std::chrono::duration<double>(kReminderCancelSeconds)),
                                     [weak] {
                                         if (auto d = weak.lock()) d->cancelLocalNotificationSelf();
                                     });
    }
}

void AppDelegate::cancelLocalNotificationSelf() { KSLocalNotificationUtil::cancelLocalNotification(); }

// Share services.

bool AppDelegate::openURL(Application&, const std::string& url, const std::string&, const nlohmann::json&) {
    return handleOpenURL(url);
}

bool AppDelegate::handleOpenURL(const std::string& url) {
    // Lower case is used only to compare the prefix, so "WX..." matches as well. The services
    // receive the URL unchanged, as the rest of it may depend on case.
    const std::string lower = lowerCase(url);
    if (lower.rfind("wx", 0) == 0) return WeChatService::handleOpenURL(url, this);
    // QQ is given no delegate here; its session delegate was passed when the authorization was
    // made at launch.
    if (lower.rfind("qq", 0) == 0) return QQService::handleOpenURL(url);
    if (lower.rfind("wb", 0) == 0) return WeiboService::handleOpenURL(url, this);
    // A URL with none of these prefixes is reported as handled, though nothing is done with it.
    return true;
}

void AppDelegate::didReceiveWeiboResponse(const WeiboService::Response& response) {
    switch (response.kind) {
        case WeiboService::Response::Kind::SendMessage:
            // A message sent without an authorization keeps the token it had.
            if (response.accessToken) wbtoken_ = response.accessToken;
            break;
        case WeiboService::Response::Kind::Authorize:
            // Unlike a sent message, an authorization answer replaces the token even when it
            // brings none, so the old one is then cleared.
            wbtoken_ = response.accessToken;
            break;
        case WeiboService::Response::Kind::Other:
            break;
    }
}

// Object store.

std::string AppDelegate::applicationDocumentsDirectory() { return Home::documents(); }

void AppDelegate::saveContext() {
    // No object model is bundled and nothing defines objects for the store, so there is never
    // anything to save; say so rather than open an empty store.
    JJLOG("object store: nothing to save");
}
