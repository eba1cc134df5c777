// The application delegate: root sequences, the configuration record, the per-run flags, the
// window, the share registrations, network changes with the reminder, and callback URLs.
#include <gtest/gtest.h>

#include "app/KSAppShellHooks.h"
#include "ShellFixture.h"
#include "app/JJSplashViewController.h"
#include "app/KSCarCameraFirstLaunchVideoViewController.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/KSLocalNotificationUtil.h"
#include "app/UserGuideViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/Home.h"
#include "platform/NotificationCenter.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/net/Reachability.h"
#include "platform/services/Journal.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/screens/DDBaseViewController.h"
#include "link/KSCarCameraCommand.h"

using platform::Application;
using platform::TestDriver;

namespace {

// Each test prepares stored settings or network state, calls launch(), and reads the outcome from
// the root screen, the settings and the service journals. An ASSERT in a helper leaves only that
// helper, so the tests check the next root themselves.
class AppDelegateTest : public ShellFixture {
protected:
    // The guide's enter button, reached the way the user does: swipe to the last page, tap.
    void passGuide() {
        auto guide = rootAs<UserGuideViewController>();
        ASSERT_TRUE(guide);
        // Three page widths bring the fourth page into view. Settling comes before the tap so that
        // the button is found where the scroll has put it.
        guide->scrollView()->setContentOffset({guide->scrollView()->bounds().width() * 3, 0});
        TestDriver::settle();
        ASSERT_TRUE(TestDriver::tapIdentifier("guide-enter"));
    }
    void passVideo() {
        // The root is checked first, so a launch that went elsewhere fails here and not as a
        // missing button.
        ASSERT_TRUE(rootAs<KSCarCameraFirstLaunchVideoViewController>());
        ASSERT_TRUE(TestDriver::tapIdentifier("first-launch-video-button"));
    }
    // Counts "network changed 124" from now on.
    void countNetworkChanges() {
        // Called before launch() to catch the post of the first activation. The fixture is the
        // observer's key, so a test can add a second observer under another key.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, DDBaseViewController::kNetworkChangedNotification, [this](const platform::Notification& n) {
                EXPECT_TRUE(n.object.is_null());
                ++networkChanges;
            });
    }
    static void advanceMs(long ms) { platform::RunLoop::main().advance(std::chrono::milliseconds(ms)); }
    // Gives an empty string while no region is stored, because a missing value is not a string.
    static std::string region() {
        auto v = KSUserDefaultsUtils::valueWithKey(KSRequestManager::kRegionKey);
        return v.is_string() ? v.get<std::string>() : std::string();
    }

    int networkChanges = 0;
};

TEST_F(AppDelegateTest, FreshInstallShowsGuideThenVideoThenTabs) {
    // The IP-to-country lookup hangs: the region is still open when the video's button is pressed.
    server.injectFault("ipresolve", sim::ServerSim::Fault::Stall);
    // The record is still empty here, which is what makes this run a first install.
    launch();
    ASSERT_TRUE(rootAs<UserGuideViewController>());
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    // The build version is stored at once; the splash exists but is not shown in this run.
    EXPECT_EQ(DDUserData::sharedAPPConfig().lastestVersion(), platform::Bundle::buildVersion());
    ASSERT_TRUE(app->splashViewController());
    EXPECT_FALSE(app->splashViewController()->isViewLoaded());
    EXPECT_TRUE(app->boolGuideViewIsShowAlredy());
    EXPECT_TRUE(app->boolSplashViewControllerIsShowAlready());
    ASSERT_TRUE(app->tabBarViewController());

    passGuide();
    ASSERT_TRUE(rootAs<KSCarCameraFirstLaunchVideoViewController>());
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    // The lookup is still hanging, so passing the guide has not stored a region.
    EXPECT_EQ(region(), "");

    passVideo();
    auto tabs = rootAs<KSCarCameraTabBarController>();
    ASSERT_TRUE(tabs);
    // The tab bar made during launch is the one shown, not a new one.
    EXPECT_EQ(tabs, app->tabBarViewController());
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    // The region comes from the locale (en_US), and the video is passed for good.
    EXPECT_EQ(region(), "US");
    // Dropping the shared object makes the next reads load the stored record, so they prove that
    // the values were saved and not just held in memory.
    DDUserData::resetShared();
    EXPECT_TRUE(DDUserData::sharedAPPConfig().isBeforeLaunchedApp());
    EXPECT_EQ(DDUserData::sharedAPPConfig().lastestVersion(), platform::Bundle::buildVersion());
    // Lets the held lookup go, so that no request stays open past the test.
    server.releaseStalls();
}

TEST_F(AppDelegateTest, FreshInstallStillFetchesTheSplashConfigurationForTheNextLaunch) {
    server.setCountry("US");
    launch();
    ASSERT_TRUE(rootAs<UserGuideViewController>());
    ASSERT_TRUE(waitFor([] {
        auto c = DDUserData::sharedAPPConfig().stringServiceAppConfigCache();
        // More than two characters, so that an empty {} or [] doesn't count as a fetched
        // configuration.
        return c && c->size() > 2;
    }));
    // The splash screen is created but not shown in this run, so there is one request; a normal
    // launch makes two.
    EXPECT_EQ(splashRequests(), 1u);
    EXPECT_EQ(region(), "US");
    const auto cached = nlohmann::json::parse(*DDUserData::sharedAPPConfig().stringServiceAppConfigCache());
    EXPECT_EQ(cached["code"], 20000);
    // The cached text must also be usable by the splash screen's own parser, since the next launch
    // reads it from there.
    EXPECT_FALSE(JJSplashViewController::getUrlAdsWithData(cached).empty());
}

TEST_F(AppDelegateTest, UpdateShowsGuideThenTabs) {
    // An older version with the "launched before" mark: the version mismatch brings the guide, and
    // the mark skips the video after it.
    storeRecord("0.0.1", true);
    launch();
    ASSERT_TRUE(rootAs<UserGuideViewController>());
    // The new version is already stored while the guide is still showing, so ending the app now
    // would not bring the guide back.
    EXPECT_EQ(DDUserData::sharedAPPConfig().lastestVersion(), platform::Bundle::buildVersion());
    passGuide();
    EXPECT_TRUE(rootAs<KSCarCameraTabBarController>());
}

TEST_F(AppDelegateTest, NormalLaunchWithoutAdvertisementGoesFromSplashToTabs) {
    // The current version together with the mark leaves out both guide and video.
    storeRecord(platform::Bundle::buildVersion(), true);
    KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
    launch();
    // The splash had nothing to show: it closed while it loaded and handed over to the tab bar.
    EXPECT_TRUE(rootAs<KSCarCameraTabBarController>());
    ASSERT_TRUE(app->splashViewController());
    EXPECT_TRUE(app->splashViewController()->isViewLoaded());
    // The splash was really loaded and closed itself, so the tab bar came by way of it and not
    // around it.
    EXPECT_TRUE(app->splashViewController()->isClosed());
    EXPECT_TRUE(app->boolSplashViewControllerIsShowAlready());
    EXPECT_FALSE(app->boolGuideViewIsShowAlredy());
    // Once for the next launch at creation, once more when the splash was shown.
    EXPECT_TRUE(waitFor([this] { return splashRequests() == 2; }));
}

TEST_F(AppDelegateTest, NormalLaunchWithAdvertisementCountsDownThenTabs) {
    // The start and end times of the cached advertisement are in milliseconds since the epoch, so
    // the present is taken in the same unit.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         platform::WallClock::now().time_since_epoch()).count();
    // The period runs from one minute before now to one minute after, so the advertisement is
    // valid throughout the test.
    nlohmann::json cache = {{"code", 20000},
                            {"data", {{{"splashItem", server.baseUrl() + "static/splash-en.jpg"}}}},
                            {"linkUrl", "https://example.com/promo"},
                            {"startTime", now - 60000},
                            {"endTime", now + 60000}};
    storeRecord(platform::Bundle::buildVersion(), true, cache.dump());
    launch();
    auto splash = rootAs<JJSplashViewController>();
    ASSERT_TRUE(splash);
    // The countdown begins only once the picture is there, so the test waits for it to reach 2
    // before moving the clock. The three seconds below then outlast what is left.
    ASSERT_TRUE(waitFor([&] { return splash->intCountDown() == 2; }));
    EXPECT_TRUE(rootAs<JJSplashViewController>());
    advanceMs(3000);
    EXPECT_TRUE(rootAs<KSCarCameraTabBarController>());
}

TEST_F(AppDelegateTest, LaunchEndedDuringTheVideoShowsTheVideoAgain) {
    // The version is current but the mark is missing, as when the app ended before the video's
    // button was pressed. The guide is skipped and the video comes first.
    storeRecord(platform::Bundle::buildVersion(), false);
    launch();
    passVideo();
    EXPECT_TRUE(rootAs<KSCarCameraTabBarController>());
}

TEST_F(AppDelegateTest, GuideIsShownOncePerVersion) {
    launch();
    ASSERT_TRUE(rootAs<UserGuideViewController>());
    // A second run of the same build goes straight on.
    app.reset();
    // Together with the lines around it this stands in for a new process: the delegate and both
    // shared objects are dropped, while the stored settings stay.
    Application::resetShared();
    DDUserData::resetShared();
    // The first run stopped at the guide and never passed the video. Without this mark the second
    // launch would show the video instead of the tabs.
    DDUserData::sharedAPPConfig().setIsBeforeLaunchedApp(true);
    DDUserData::sharedAPPConfig().savedata();
    launch();
    EXPECT_FALSE(rootAs<UserGuideViewController>());
    EXPECT_TRUE(rootAs<KSCarCameraTabBarController>());
}

TEST_F(AppDelegateTest, PerRunFlagsAreResetAtLaunch) {
    // Values as a previous run could have left them, so that the checks below can't pass merely
    // because nothing was stored.
    KSUserDefaultsUtils::saveValue("1", KSCarCameraViewController::kIsConnectKey);
    KSUserDefaultsUtils::saveBoolValue(true, DDBaseViewController::kStartCameraSuccessKey);
    KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraCommand::kSDCardInsertedKey);
    launch();
    // The connection mark is removed altogether and reads as null, whereas the other two are
    // stored as false.
    EXPECT_TRUE(KSUserDefaultsUtils::valueWithKey(KSCarCameraViewController::kIsConnectKey).is_null());
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(DDBaseViewController::kStartCameraSuccessKey), false);
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSCarCameraCommand::kSDCardInsertedKey), false);
}

TEST_F(AppDelegateTest, WindowStatusBarOrientationAndMonitors) {
    // Hidden beforehand, so that the visible bar checked below must be the work of the launch.
    Application::shared().setStatusBarHidden(true);
    storeRecord(platform::Bundle::buildVersion(), true);
    launch();
    auto window = app->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    const auto bg = window->backgroundColor();
    ASSERT_TRUE(bg);
    // Colour parts run from 0 to 1, so 250 of 255 is about 0.98; the tolerance takes up rounding.
    EXPECT_NEAR(bg->red, 250.0 / 255.0, 1e-6);
    EXPECT_NEAR(bg->green, 250.0 / 255.0, 1e-6);
    EXPECT_NEAR(bg->blue, 250.0 / 255.0, 1e-6);
    EXPECT_NEAR(bg->alpha, 1.0, 1e-6);
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(app->supportedInterfaceOrientations(Application::shared(), window.get()), 2u);
    EXPECT_TRUE(platform::NetworkStatusMonitor::shared().isMonitoring());
    ASSERT_TRUE(app->reachability());
    EXPECT_EQ(app->reachability()->host(), "192.168.1.254");
    EXPECT_EQ(Application::shared().state(), platform::ApplicationState::Active);
}

TEST_F(AppDelegateTest, ShareServicesAreRegisteredAtLaunch) {
    launch();
    auto qq = platform::Journal::read("qq", "register");
    // Exactly one entry: registering twice in one launch would fail here.
    ASSERT_EQ(qq.size(), 1u);
    EXPECT_EQ(qq[0]["appId"], AppDelegate::kQQAppId);
    EXPECT_EQ(qq[0]["valid"], true);
    ASSERT_TRUE(app->tecnentOAuth());
    EXPECT_TRUE(platform::QQService::isRegistered());
    auto wechat = platform::Journal::read("wechat", "register");
    ASSERT_EQ(wechat.size(), 1u);
    EXPECT_EQ(wechat[0]["valid"], true);
    // Weibo: debug mode first, then the key.
    auto weibo = platform::Journal::read("weibo");
    // The order is part of the check, so the first two entries are read by position; later ones
    // are allowed.
    ASSERT_GE(weibo.size(), 2u);
    EXPECT_EQ(weibo[0]["event"], "debug-mode");
    EXPECT_EQ(weibo[0]["on"], true);
    EXPECT_EQ(weibo[1]["event"], "register");
    EXPECT_EQ(weibo[1]["valid"], true);
}

TEST_F(AppDelegateTest, ActivationOnCameraWiFiPostsAndRemindsForFourSeconds) {
    // The network has to be joined before launch(), because the first activation looks at it.
    joinCameraWiFi(true);
    countNetworkChanges();
    int resets = 0;
    // Counts how often the download list is emptied. An activation must not do it, only a change
    // of reachability.
    KSAppShellHooks::shared().resetDownloadedMedia = [&] { ++resets; };
    // The reminder's time comes from the wall clock at some moment within launch(), so it can only
    // be bounded by readings taken on both sides.
    const auto beforeLaunch = platform::WallClock::now();
    launch();
    const auto afterLaunch = platform::WallClock::now();
    // The first activation runs the network handling once.
    EXPECT_EQ(networkChanges, 1);
    EXPECT_EQ(resets, 0);
    auto scheduled = platform::LocalNotificationCenter::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].alertBody, platform::Localization::string("camera_local_notification_connected_remind"));
    EXPECT_EQ(scheduled[0].userInfo[KSLocalNotificationUtil::kNotificationKey], KSLocalNotificationUtil::kNotificationValue);
    // A second after it was scheduled, some time during the launch.
    EXPECT_GE(scheduled[0].fireDate, beforeLaunch + std::chrono::seconds(1));
    EXPECT_LE(scheduled[0].fireDate, afterLaunch + std::chrono::seconds(1));
    // The cancel is a delayed call filed under the delegate and its name, and the same pair is
    // used to look it up.
    EXPECT_TRUE(platform::RunLoop::main().hasPendingPerform(app.get(), "cancelLocalNotificationSelf"));
    // 3999 ms leave the call pending and one more makes the full four seconds, on which it runs
    // and clears reminder and badge.
    advanceMs(3999);
    EXPECT_TRUE(platform::RunLoop::main().hasPendingPerform(app.get(), "cancelLocalNotificationSelf"));
    advanceMs(1);
    EXPECT_FALSE(platform::RunLoop::main().hasPendingPerform(app.get(), "cancelLocalNotificationSelf"));
    EXPECT_TRUE(platform::LocalNotificationCenter::shared().scheduled().empty());
    EXPECT_EQ(platform::LocalNotificationCenter::shared().badgeNumber(), 0);
}

TEST_F(AppDelegateTest, ActivationElsewhereOnlyPosts) {
    countNetworkChanges();
    launch();
    // Off the camera's network the change is still posted, but neither a reminder nor its delayed
    // cancel is set up.
    EXPECT_EQ(networkChanges, 1);
    EXPECT_TRUE(platform::LocalNotificationCenter::shared().scheduled().empty());
    EXPECT_FALSE(platform::RunLoop::main().hasPendingPerform(app.get(), "cancelLocalNotificationSelf"));
    // Each later activation runs it again.
    Application::shared().enterBackground();
    // Coming to the foreground isn't yet an activation; becomeActive() has to follow it. The whole
    // round adds one post, making two.
    Application::shared().enterForeground();
    Application::shared().becomeActive();
    EXPECT_EQ(networkChanges, 2);
}

TEST_F(AppDelegateTest, ReachabilityChangePostsStoresTheStatusAndEmptiesTheDownloadList) {
    countNetworkChanges();
    std::vector<int> order;
    // The local list is this observer's key, which keeps it apart from the counter registered
    // under the fixture. It must be removed before the list goes out of scope.
    platform::NotificationCenter::defaultCenter().addObserver(
        &order, DDBaseViewController::kNetworkChangedNotification, [&](const platform::Notification&) { order.push_back(1); });
    KSAppShellHooks::shared().resetDownloadedMedia = [&] { order.push_back(2); };
    launch();
    // The launch posts a change of its own, so both records are cleared to leave just what the
    // simulated changes cause.
    order.clear();
    networkChanges = 0;
    // The observers have run by the time this returns, so the results are read without turning the
    // loop.
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    EXPECT_EQ(networkChanges, 1);
    EXPECT_EQ(app->networkStatusCurrent(), 0u);
    // Observers run first, then the downloader's list is emptied.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::ViaWiFi);
    EXPECT_EQ(networkChanges, 2);
    EXPECT_EQ(app->networkStatusCurrent(), 2u);
    // The observer refers to the local list and must not outlive it.
    platform::NotificationCenter::defaultCenter().removeObserver(&order);
}

TEST_F(AppDelegateTest, ForegroundAndReceivedReminderCancelIt) {
    launch();
    // A delay of a minute keeps the reminder from falling due during the test, so an empty list
    // means it was cancelled.
    KSLocalNotificationUtil::registerLocalNotification(60, "reminder");
    ASSERT_EQ(platform::LocalNotificationCenter::shared().scheduled().size(), 1u);
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    EXPECT_TRUE(platform::LocalNotificationCenter::shared().scheduled().empty());

    // The same reminder again, this time ended by its arrival, which must also bring the badge
    // from 3 back to 0.
    KSLocalNotificationUtil::registerLocalNotification(60, "reminder");
    platform::LocalNotificationCenter::shared().setBadgeNumber(3);
    app->didReceiveLocalNotification();
    EXPECT_TRUE(platform::LocalNotificationCenter::shared().scheduled().empty());
    EXPECT_EQ(platform::LocalNotificationCenter::shared().badgeNumber(), 0);
}

TEST_F(AppDelegateTest, CallbackUrlsAreRoutedByPrefix) {
    launch();
    const std::string qqScheme = platform::QQService::shareScheme(AppDelegate::kQQAppId);
    // One incoming URL, where it must go and what the application must answer. Routing and answer
    // are separate: a service may receive a URL and still refuse it.
    struct Case {
        std::string url;
        const char* service;  // the journal the URL must reach; nullptr: none
        bool answer;
    };
    const std::string wx = AppDelegate::kWeChatAppId;
    std::string wxUpper = wx;
    // toupper() is undefined for negative values, which a plain char may hold, so the character
    // goes through unsigned char.
    for (char& c : wxUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each service gets its own scheme and a foreign one with the same beginning. The foreign one
    // still reaches the service, whose refusal becomes the answer, while an unknown scheme or an
    // empty URL is answered with true.
    const Case cases[] = {
        {wx + "://pay/?ret=0", "wechat", true},
        {wxUpper + "://oauth?code=1", "wechat", true},          // the test is on the lower-case form
        {"wx0000000000000000://pay/?ret=0", "wechat", false},   // another app's id: WeChat says no
        {qqScheme + "://response_from_qq?error=0", "qq", true},
        {"qq00000000://response_from_qq", "qq", false},
        {std::string("wb") + AppDelegate::kWeiboAppKey + "://response?type=other", "weibo", true},
        {"wbfoo://response", "weibo", false},
        {"dashcam://anything", nullptr, true},                    // any other URL: true, nothing routed
        {"", nullptr, true},
    };
    for (const auto& c : cases) {
        // The journal already holds the registrations from the launch and the entries of earlier
        // cases, so only its growth is compared.
        const auto before = platform::Journal::read().size();
        EXPECT_EQ(Application::shared().openIncomingURL(c.url, "com.example.source"), c.answer) << c.url;
        const auto after = platform::Journal::read();
        if (c.service) {
            // The last entry is read next, so the test stops here if the URL was not written down
            // exactly once.
            ASSERT_EQ(after.size(), before + 1) << c.url;
            EXPECT_EQ(after.back()["service"], c.service) << c.url;
            EXPECT_EQ(after.back()["event"], "open-url") << c.url;
            EXPECT_EQ(after.back()["url"], c.url) << c.url;
        } else {
            EXPECT_EQ(after.size(), before) << c.url;
        }
    }
}

// The steps build on each other, and the token goes from none to tok1, tok1, tok2, tok2 and back
// to none. Moving or dropping a step changes what the following ones prove.
TEST_F(AppDelegateTest, WeiboResponsesKeepTheToken) {
    launch();
    const std::string wb = std::string("wb") + AppDelegate::kWeiboAppKey + "://response?";
    EXPECT_FALSE(app->wbtoken());
    EXPECT_TRUE(app->handleOpenURL(wb + "type=authorize&access_token=tok1&status=0"));
    EXPECT_EQ(app->wbtoken(), "tok1");
    // A sent message without an authorization keeps the token; with one it replaces it.
    EXPECT_TRUE(app->handleOpenURL(wb + "type=send_message&status=0"));
    EXPECT_EQ(app->wbtoken(), "tok1");
    EXPECT_TRUE(app->handleOpenURL(wb + "type=send_message&access_token=tok2"));
    EXPECT_EQ(app->wbtoken(), "tok2");
    // A response of another type leaves the token alone, even when it carries one.
    EXPECT_TRUE(app->handleOpenURL(wb + "type=other&access_token=tok3"));
    EXPECT_EQ(app->wbtoken(), "tok2");
    // An authorization without a token clears it.
    EXPECT_TRUE(app->handleOpenURL(wb + "type=authorize&status=-1"));
    EXPECT_FALSE(app->wbtoken());
}

TEST_F(AppDelegateTest, RootIsInstalledAfterAPresentedScreenIsDismissed) {
    launch();
    auto guide = rootAs<UserGuideViewController>();
    ASSERT_TRUE(guide);
    // Presented without animation and settled, so the screen is fully up before the root changes.
    guide->presentViewController(std::make_shared<platform::ViewController>(), false);
    TestDriver::settle();
    ASSERT_TRUE(guide->presentedViewController());
    // Called directly, because the presented screen covers the guide and its button. The new root
    // must come with the old one's presented screen gone, not left hanging on the guide.
    app->guideDidFinishedShow();
    TestDriver::settle();
    EXPECT_TRUE(rootAs<KSCarCameraFirstLaunchVideoViewController>());
    EXPECT_FALSE(guide->presentedViewController());
}

TEST_F(AppDelegateTest, TerminationSavesNothingAndSaysSo) {
    launch();
    Application::shared().terminate();
    // The log is read back from its file, so the line must have been written out by the time
    // terminate() returns.
    const auto log = platform::readFile(JJLogFile::logFilePath());
    ASSERT_TRUE(log);
    // The file comes as bytes and is turned into a string to search it; the line may stand
    // anywhere among the other entries.
    EXPECT_NE(std::string(log->begin(), log->end()).find("object store: nothing to save"), std::string::npos);
    EXPECT_EQ(AppDelegate::applicationDocumentsDirectory(), platform::Home::documents());
}

}  // namespace
