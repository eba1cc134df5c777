// The splash advertisement: its showing window, the three-second count-down on the virtual
// clock, skipping, the advertisement's link, the cached configuration's checks, and the
// configuration fetched from the maker's server (simulated).
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "app/JJSplashViewController.h"
#include "app/JJSplashViewControllerDelegate.h"
#include "app/KSAnalyticsControl.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSRequestManager.h"
#include "link/KSRequestManagerHooks.h"
#include "platform/Locale.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Picture.h"
#include "platform/services/ChinaAnalytics.h"
#include "platform/services/Journal.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"

using platform::TestDriver;

namespace {

// Counts the hand-overs instead of noting only that one happened, so a test can tell a single
// close from a repeated one.
struct CountingDelegate : JJSplashViewControllerDelegate {
    int finished = 0;
    void splashViewControllerDidFinishedShow() override { ++finished; }
};

// Milliseconds since 1970 from the platform's wall clock, the unit of "startTime" and "endTime".
// Windows built from it stay around "now" even when a test has set that clock.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::WallClock::now().time_since_epoch()).count();
}

class SplashTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The base fixture is set up first, then the analytics are started and switched to China.
        // Clearing the hook afterwards leaves the switch to these tests alone, so
        // openSplashEvents() finds its events in the China journal.
        KSAnalyticsControl::initAnalytics();
        KSAnalyticsControl::setAnalyticsInChina(true);
        // The server client would switch the analytics by the region of each answer (US: off);
        // these tests watch the China service's events whatever the region.
        KSRequestManagerHooks::shared().analyticsSwitch = {};
        // A region is stored: the configuration load asks for the splash at once.
        KSUserDefaultsUtils::saveValue("US", KSRequestManager::kRegionKey);
        delegate = std::make_shared<CountingDelegate>();
    }
    // The fixture gives up its screen and window before the base is torn down. The China switch is
    // static, so it is put back to false here or it would carry over to the next test.
    void TearDown() override {
        splash.reset();
        window.reset();
        KSAnalyticsControl::setAnalyticsInChina(false);
        ShellFixture::TearDown();
    }
    // A configuration as the server sends it, with the window around now.
    nlohmann::json config(std::int64_t startMs, std::int64_t endMs, const std::string& link = "https://example.com/promo") {
        // "data" is an array with one object that holds the picture's address, while the link and
        // the times stand beside "data" at the top level. The picture comes from the simulated
        // server, so a test can stall it or make it fail.
        return {{"code", 20000},
                {"data", {{{"splashItem", server.baseUrl() + "static/splash-en.jpg"}}}},
                {"linkUrl", link},
                {"startTime", startMs},
                {"endTime", endMs}};
    }
    // Must run before show(), because the advertisement is taken from the cached text when the
    // screen comes up.
    static void cache(const std::string& text) {
        DDUserData::sharedAPPConfig().setStringServiceAppConfigCache(text);
        DDUserData::sharedAPPConfig().savedata();
    }
    // Creates the screen as the application delegate does and shows it as a window's root.
    void show() {
        splash = std::make_shared<JJSplashViewController>();
        // The delegate is set before the screen becomes the window's root: with an unusable cache
        // the screen closes during show() itself, and a delegate set later would miss that call.
        splash->delegate = delegate;
        window = std::make_shared<platform::Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(splash);
        TestDriver::settle();
    }
    // The label is tested for null first, so waitFor can poll this before any label exists and
    // simply get false.
    bool countingDown() { return splash->labelCountDown() && !splash->labelCountDown()->isHidden(); }
    // Gives the "OpenSplash" events in journal order: true for a tap that opened the link, false
    // for any other value of "clickAd". The whole journal is read, so a test with several cases
    // must skip the events of the earlier ones.
    std::vector<bool> openSplashEvents() {
        std::vector<bool> out;
        for (const auto& e : platform::Journal::read("china-analytics", "event"))
            if (e["eventId"] == "OpenSplash") out.push_back(e["attributes"]["clickAd"] == "success");
        return out;
    }
    // Moves the main run loop's virtual clock, which drives the count-down, so three seconds pass
    // without a real wait.
    static void advanceMs(long ms) { platform::RunLoop::main().advance(std::chrono::milliseconds(ms)); }

    std::shared_ptr<CountingDelegate> delegate;
    std::shared_ptr<JJSplashViewController> splash;
    std::shared_ptr<platform::Window> window;
};

TEST_F(SplashTest, ShowingWindowIncludesBothEnds) {
    // Now: 1,000,000 seconds after 1970.
    platform::WallClock::set(platform::SystemTime(std::chrono::seconds(1000000)));
    struct Case {
        nlohmann::json config;
        bool shown;
    };
    // Times are compared in whole seconds, and now is second 1000000. A start of 1000000999 is cut
    // to 1000000 and so has begun, while an end of 999999999 is cut to 999999 and is over, though
    // it lies only one millisecond back. The two texts would make an open window if they were read
    // as numbers, so that case shows that the type is checked.
    const Case cases[] = {
        {{{"startTime", 1000000000}, {"endTime", 1000000000}}, true},    // start and end are now
        {{{"startTime", 1000000999}, {"endTime", 1000000999}}, true},    // milliseconds are cut
        {{{"startTime", 999999000}, {"endTime", 1000000000}}, true},
        {{{"startTime", 1000001000}, {"endTime", 2000000000}}, false},   // not yet
        {{{"startTime", 0}, {"endTime", 999999999}}, false},             // over
        {nlohmann::json::object(), false},                               // missing fields read 0
        {{{"startTime", "0"}, {"endTime", "2000000000"}}, false},        // texts are not times
        {nlohmann::json::array(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(JJSplashViewController::isShowTime(c.config), c.shown) << c.config.dump();
    // "startTime" of 1999 ms counts as 1 second.
    platform::WallClock::set(platform::SystemTime(std::chrono::seconds(1)));
    EXPECT_TRUE(JJSplashViewController::isShowTime({{"startTime", 1999}, {"endTime", 1999}}));
    // 2000 ms is second 2, one past the clock's second 1, so the window has not begun.
    EXPECT_FALSE(JJSplashViewController::isShowTime({{"startTime", 2000}, {"endTime", 5000}}));
}

TEST_F(SplashTest, PictureAddress) {
    EXPECT_EQ(JJSplashViewController::getUrlAdsWithData({{"data", {{{"splashItem", "http://a/b.jpg"}}}}}), "http://a/b.jpg");
    // Each value breaks the path to the address at a different step: no "data", a text for the
    // array, an empty array, a number for the first element, a number for the address. The result
    // is an empty string each time, not an exception.
    for (const auto& bad : {nlohmann::json::object(), nlohmann::json{{"data", "x"}}, nlohmann::json{{"data", nlohmann::json::array()}},
                            nlohmann::json{{"data", {1}}}, nlohmann::json{{"data", {{{"splashItem", 5}}}}}})
        EXPECT_EQ(JJSplashViewController::getUrlAdsWithData(bad), "") << bad.dump();
}

TEST_F(SplashTest, CountsDownThreeSecondsThenCloses) {
    cache(config(nowMs() - 60000, nowMs() + 60000).dump());
    show();
    // The count-down begins only when the picture's load has ended, so the test waits for the
    // label before it moves the clock.
    ASSERT_TRUE(waitFor([&] { return countingDown(); }));
    EXPECT_FALSE(splash->buttonAds()->isHidden());
    EXPECT_EQ(splash->labelCountDown()->text(), "3s");
    EXPECT_EQ(splash->strAdsUrl(), "https://example.com/promo");
    // The steps add up to 999, 1000 and 2000 ms, which puts the first change exactly at one
    // second: "3s" still stands at 999 and "2s" appears at 1000. The two advances after the loop
    // test the end the same way, at 2999 and 3000 ms.
    const std::pair<long, const char*> steps[] = {{999, "3s"}, {1, "2s"}, {1000, "1s"}};
    for (const auto& [ms, text] : steps) {
        advanceMs(ms);
        EXPECT_EQ(splash->labelCountDown()->text(), text);
        EXPECT_EQ(delegate->finished, 0);
    }
    advanceMs(999);
    EXPECT_EQ(delegate->finished, 0);
    advanceMs(1);
    EXPECT_EQ(splash->labelCountDown()->text(), "0s");
    EXPECT_EQ(delegate->finished, 1);
    // A count-down that runs out untouched records one event, with "clickAd" not a success.
    EXPECT_EQ(openSplashEvents(), (std::vector<bool>{false}));
    // A timer left running would count below zero or close a second time in these five seconds.
    advanceMs(5000);
    EXPECT_EQ(delegate->finished, 1);
}

TEST_F(SplashTest, SkipAtTwoSecondsClosesAtOnce) {
    cache(config(nowMs() - 60000, nowMs() + 60000).dump());
    show();
    ASSERT_TRUE(waitFor([&] { return countingDown(); }));
    advanceMs(1000);
    ASSERT_EQ(splash->labelCountDown()->text(), "2s");
    ASSERT_TRUE(TestDriver::tapIdentifier("splash-skip"));
    EXPECT_EQ(delegate->finished, 1);
    // Two seconds were left at the skip, so a count-down still running would have reached "0s" by
    // now. The label stays at "2s", and no "OpenSplash" event is recorded, unlike at a normal end.
    advanceMs(5000);
    EXPECT_EQ(splash->labelCountDown()->text(), "2s");
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_TRUE(openSplashEvents().empty());
}

TEST_F(SplashTest, SkipWhileThePictureLoadsClosesOnce) {
    server.injectFault("static", sim::ServerSim::Fault::Stall);
    cache(config(nowMs() - 60000, nowMs() + 60000).dump());
    show();
    // The skip must fall within the load, so the test first waits until the server really holds
    // the picture's request.
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() > 0; }));
    ASSERT_TRUE(TestDriver::tapIdentifier("splash-skip"));
    EXPECT_EQ(delegate->finished, 1);
    // The load ends after the skip: no count-down and no second hand-over.
    server.clearFaults();
    server.releaseStalls();
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 0; }));
    // Gives the released answer time to reach the screen. The five virtual seconds after it would
    // then run out any count-down the late picture had started.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(500));
    advanceMs(5000);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_FALSE(countingDown());
    EXPECT_TRUE(splash->buttonAds()->isHidden());
}

TEST_F(SplashTest, FailedPictureStillCountsDownOverThePlaceholder) {
    server.injectFault("static", sim::ServerSim::Fault::HttpStatus, 404);
    cache(config(nowMs() - 60000, nowMs() + 60000).dump());
    show();
    ASSERT_TRUE(waitFor([&] { return countingDown(); }));
    EXPECT_EQ(splash->imageView()->image(), platform::Picture::named("Launch.png"));
    // The comparison above would also hold if both pictures were empty, so this makes sure the
    // placeholder was found.
    EXPECT_TRUE(splash->imageView()->image());
    advanceMs(3000);
    EXPECT_EQ(delegate->finished, 1);
}

TEST_F(SplashTest, EndedWindowLoadsThePictureThenCloses) {
    // The window closed 30 seconds ago, but the address is good. The screen therefore closes only
    // after some loading, and the test has to wait for it, unlike with an unusable cache.
    cache(config(nowMs() - 60000, nowMs() - 30000).dump());
    show();
    ASSERT_TRUE(waitFor([&] { return delegate->finished == 1; }));
    // The picture was asked for before the window was found over.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& r : server.requests())
            if (r.path.find("static/splash-en.jpg") != std::string::npos) return true;
        return false;
    }));
    EXPECT_TRUE(splash->buttonAds()->isHidden());
    EXPECT_FALSE(countingDown());
}

TEST_F(SplashTest, UnusableCacheClosesAtOnce) {
    const std::string picture = server.baseUrl() + "static/splash-en.jpg";
    // The list goes from text that is not JSON, through JSON of the wrong shape, to entries with a
    // good picture and one bad field. In those last three only the named field can be the cause: a
    // start given as text, an end of 1.5e20, which is beyond a 64-bit integer, and a link that is
    // an array.
    const std::string cases[] = {
        " ",
        "{",
        "[]",
        "\"text\"",
        R"({"code":20000})",
        R"({"data":[]})",
        R"({"data":"x"})",
        R"({"data":[5]})",
        R"({"data":[{"splashItem":5}]})",
        R"({"data":[{"splashItem":""}]})",
        R"({"data":[{"splashItem":")" + picture + R"("}],"startTime":"0","endTime":99999999999999})",
        R"({"data":[{"splashItem":")" + picture + R"("}],"startTime":0,"endTime":1.5e20})",
        R"({"data":[{"splashItem":")" + picture + R"("}],"linkUrl":["x"],"startTime":0,"endTime":99999999999999})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        delegate->finished = 0;
        cache(text);
        show();
        // Checked without waitFor: the close has to happen within show(), before any picture could
        // be loaded.
        EXPECT_EQ(delegate->finished, 1);
        EXPECT_TRUE(splash->isClosed());
        EXPECT_TRUE(splash->buttonAds()->isHidden());
        // Drops requests this case may have left, so that none of them ends during the next one.
        platform::HttpClient::shared().cancelAll();
    }
}

TEST_F(SplashTest, TappingThePictureOpensOnlyWebLinks) {
    struct Case {
        std::string link;
        bool opened;
    };
    // The scheme is matched without regard to case, and the link is opened exactly as written,
    // "HTTP" included. An empty link and the other schemes open nothing.
    const Case cases[] = {
        {"https://example.com/promo", true},
        {"HTTP://example.com/promo", true},
        {"", false},
        {"javascript:alert(1)", false},
        {"tel:10086", false},
        {"file:///etc/passwd", false},
        {"app-settings:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The list of opened addresses has to start empty for each case. The China service is
        // reset as well, so the analytics must be started again before the next event.
        platform::Application::resetShared();
        platform::ChinaAnalytics::resetShared();
        KSAnalyticsControl::initAnalytics();
        delegate->finished = 0;
        // Marks where this case's events begin, as the journal may still hold those of earlier
        // cases.
        const auto eventsBefore = openSplashEvents().size();
        cache(config(nowMs() - 60000, nowMs() + 60000, c.link).dump());
        show();
        ASSERT_TRUE(waitFor([&] { return countingDown(); }));
        advanceMs(1000);
        ASSERT_TRUE(TestDriver::tapIdentifier("splash-ad"));
        const auto& opened = platform::Application::shared().openedURLs();
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.link);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        // The count-down goes on and ends as usual.
        EXPECT_EQ(delegate->finished, 0);
        // One second passed before the tap, so these two complete the three: a tap neither stops
        // nor restarts the count-down.
        advanceMs(2000);
        EXPECT_EQ(delegate->finished, 1);
        const auto events = openSplashEvents();
        // An opened link records the tap first and the normal end second. A refused link records
        // only the end, so the tap leaves no trace in the events.
        EXPECT_EQ(std::vector<bool>(events.begin() + static_cast<long>(eventsBefore), events.end()),
                  c.opened ? (std::vector<bool>{true, false}) : (std::vector<bool>{false}));
    }
}

TEST_F(SplashTest, ConfigurationIsFetchedAndCachedForTheNextLaunch) {
    splash = std::make_shared<JJSplashViewController>();
    splash->loadConfig();
    // The load time is set only once an answer has been accepted, which makes it the sign that the
    // cache has been written too.
    ASSERT_TRUE(waitFor([&] { return splash->stringConfigLoadLastTime().has_value(); }));
    ASSERT_EQ(splashRequests(), 1u);
    EXPECT_EQ(lastSplashQuery(), "local=en");
    const auto cached = DDUserData::sharedAPPConfig().stringServiceAppConfigCache();
    ASSERT_TRUE(cached);
    // Compact JSON of the whole answer.
    EXPECT_EQ(cached->find('\n'), std::string::npos);
    const auto answer = nlohmann::json::parse(*cached);
    EXPECT_EQ(answer["code"], 20000);
    EXPECT_EQ(JJSplashViewController::getUrlAdsWithData(answer), server.baseUrl() + "static/splash-en.jpg");
    EXPECT_TRUE(JJSplashViewController::isShowTime(answer));
    // The record on disk holds it too.
    DDUserData::resetShared();
    EXPECT_EQ(DDUserData::sharedAPPConfig().stringServiceAppConfigCache(), cached);
    // The time is kept as text down to the hour, so two moments within one hour compare equal.
    EXPECT_EQ(*splash->stringConfigLoadLastTime(), platform::DateFormatter("yyyy/MM/dd HH").format(platform::WallClock::now()));
    // Within the same hour a return to the foreground loads nothing; an hour later it does.
    const auto before = splashRequests();
    splash->baseAPPDidForeground({});
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(splashRequests(), before);
    // A full hour changes the "HH" part whatever the minute: 10:59 becomes 11:59.
    platform::WallClock::set(platform::WallClock::now() + std::chrono::hours(1));
    splash->baseAPPDidForeground({});
    EXPECT_TRUE(waitFor([&] { return splashRequests() == before + 1; }));
}

TEST_F(SplashTest, WithoutARegionTheLookupComesFirst) {
    // Takes away the region stored by SetUp, so the load has to ask the server for the country
    // before it can choose the "local" value.
    KSUserDefaultsUtils::saveValue(nullptr, KSRequestManager::kRegionKey);
    server.setCountry("CN");
    splash = std::make_shared<JJSplashViewController>();
    splash->loadConfig();
    ASSERT_TRUE(waitFor([&] { return splash->stringConfigLoadLastTime().has_value(); }));
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSRequestManager::kRegionKey), "CN");
    EXPECT_EQ(lastSplashQuery(), "local=cn");
}

TEST_F(SplashTest, FailedLookupFallsBackToTheLocale) {
    KSUserDefaultsUtils::saveValue(nullptr, KSRequestManager::kRegionKey);
    server.injectFault("ipresolve", sim::ServerSim::Fault::HttpStatus, 500);
    splash = std::make_shared<JJSplashViewController>();
    splash->loadConfig();
    // The load time is still set, so a failed lookup does not stop the configuration from being
    // fetched.
    ASSERT_TRUE(waitFor([&] { return splash->stringConfigLoadLastTime().has_value(); }));
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSRequestManager::kRegionKey), "US");
}

TEST_F(SplashTest, FailedRequestKeepsTheCache) {
    cache(R"({"kept":true})");
    server.injectFault("splash/screen", sim::ServerSim::Fault::Code, 50000);
    splash = std::make_shared<JJSplashViewController>();
    splash->loadConfig();
    ASSERT_TRUE(waitFor([&] { return splashRequests() == 1; }));
    // The wait above ends when the server has seen the request. This gives the refusal time to
    // arrive, so that the checks below look at the state after it was handled.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(splash->stringConfigLoadLastTime());
    EXPECT_EQ(DDUserData::sharedAPPConfig().stringServiceAppConfigCache(), R"({"kept":true})");
}

TEST_F(SplashTest, AnswerDuringTheCountDownDoesNotChangeTheAdvertisement) {
    cache(config(nowMs() - 60000, nowMs() + 60000).dump());
    show();
    ASSERT_TRUE(waitFor([&] { return countingDown(); }));
    // The answer is passed in directly, with another link and a window that ended long ago. It
    // replaces the cached text, but the advertisement on screen keeps its own link and its full
    // three seconds.
    splash->splashDataResponseWithData2(config(0, 1, "https://example.com/other"), true);
    EXPECT_NE(DDUserData::sharedAPPConfig().stringServiceAppConfigCache()->find("other"), std::string::npos);
    EXPECT_EQ(splash->strAdsUrl(), "https://example.com/promo");
    advanceMs(3000);
    EXPECT_EQ(delegate->finished, 1);
}

}  // namespace
