#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/GuideViewControllerDelegate.h"
#include "app/JJSplashViewControllerDelegate.h"
#include "platform/services/QQService.h"
#include "platform/services/WeChatService.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/Application.h"

class JJSplashViewController;
class KSCarCameraTabBarController;

namespace platform {
class Reachability;
class ViewController;
class Window;
struct Notification;
}  // namespace platform

// The application delegate: owns the app's one window and everything before the first screen.
// At launch it registers the share services, starts analytics and the update check, watches the
// camera address's reachability, creates the splash screen (which refreshes the splash
// configuration for the next launch), picks the root screen among the first-run guide, the
// splash, the first-launch video and the tab bar, and resets the per-run connection flags.
// Afterwards it turns every reachability change into "network changed 124" and a short
// reminder, routes the share services' callback URLs, and keeps the Weibo token.
// Nothing here talks to the camera. Main thread only.
//
//     auto d = std::make_shared<AppDelegate>();
//     platform::Application::shared().setDelegate(d);
//     platform::Application::shared().launch();
class AppDelegate : public platform::ApplicationDelegate,
                    public JJSplashViewControllerDelegate,
                    public GuideViewControllerDelegate,
                    public platform::WeChatService::Delegate,
                    public platform::QQService::SessionDelegate,
                    public platform::WeiboService::Delegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The app's registrations with the share services.
    static constexpr const char* kQQAppId = "1105781233";
    static constexpr const char* kWeChatAppId = "wx5c2d8e7f9a1b3c4d";
    static constexpr const char* kWeiboAppKey = "3821650974";

    // Posts DDBaseViewController::kNetworkChangedNotification (no object) after every
    // reachability report and every activation.
    // The reminder is cancelled this long after it was scheduled 1 second ahead.
    static constexpr double kReminderCancelSeconds = 4.0;

    AppDelegate();
    ~AppDelegate() override;

    // Application life cycle.
    bool didFinishLaunching(platform::Application& app, const nlohmann::json& options) override;
    void willResignActive(platform::Application&) override {}
    void didEnterBackground(platform::Application&) override {}
    void willEnterForeground(platform::Application& app) override;
    void didBecomeActive(platform::Application& app) override;
    void willTerminate(platform::Application& app) override;
    bool openURL(platform::Application& app, const std::string& url, const std::string& sourceApplication,
                 const nlohmann::json& annotation) override;
    unsigned supportedInterfaceOrientations(platform::Application&, platform::Window*) override;
    std::shared_ptr<platform::Window> window() const override { return window_; }
    // The reminder reached the running app: it goes, and so does the badge.
    void didReceiveLocalNotification();

    // Launch screens.
    void splashViewControllerDidFinishedShow() override;
    void guideDidFinishedShow() override;
    // The first-launch video's button: the region is settled, the video is passed for good.
    void clickVideoBottomButton();

    // Network watching.
    void checkNetwork();
    void cancelLocalNotificationSelf();

    // Share services.
    void didReceiveWeiboResponse(const platform::WeiboService::Response& response) override;
    // Routes a callback URL by its prefix ("wx", "qq", "wb"); any other URL answers true.
    bool handleOpenURL(const std::string& url);

    // Object store: the app's documents folder; nothing is stored there (no model is bundled).
    static std::string applicationDocumentsDirectory();
    void saveContext();

    const std::shared_ptr<KSCarCameraTabBarController>& tabBarViewController() const { return tabBarViewController_; }
    const std::shared_ptr<JJSplashViewController>& splashViewController() const { return splashViewController_; }
    std::uint32_t networkStatusCurrent() const { return networkStatusCurrent_; }
    const std::optional<std::string>& wbtoken() const { return wbtoken_; }
    const std::shared_ptr<platform::Reachability>& reachability() const { return reachability_; }
    const std::shared_ptr<platform::QQService::Authorization>& tecnentOAuth() const { return tecnentOAuth_; }
    bool boolSplashViewControllerIsShowAlready() const { return boolSplashViewControllerIsShowAlready_; }
    bool boolGuideViewIsShowAlredy() const { return boolGuideViewIsShowAlredy_; }

private:
    bool isNeedShowGuide();
    void initRootViewController();
    void resetRootViewControllerWithViewController(const std::shared_ptr<platform::ViewController>& root);
    void initSplashViewController();
    void showSplashViewContrller();
    void showVideoViewController();
    void startNotificationNetwork();
    void reachabilityChanged(const platform::Notification& notification);
    void networkNotificationUpdateWithStatus(std::uint32_t status);

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<KSCarCameraTabBarController> tabBarViewController_;
    std::shared_ptr<JJSplashViewController> splashViewController_;
    std::uint32_t networkStatusCurrent_ = 0;
    std::optional<std::string> wbtoken_;
    std::shared_ptr<platform::Reachability> reachability_;
    bool boolSplashViewControllerIsShowAlready_ = false;
    bool boolGuideViewIsShowAlredy_ = false;
    std::uint64_t rootGeneration_ = 0;  // counts root installs; a later one wins
    std::shared_ptr<platform::QQService::Authorization> tecnentOAuth_;
};
