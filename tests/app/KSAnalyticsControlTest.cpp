/*
 * Checks the app's analytics and its update offer by reading back what the simulated services
 * write to the journal. The region found by the server client passes through a hook to a switch,
 * and that switch decides whether an event goes to the China service or to the web one. The
 * fixture resets the switch, installs the hook and starts both services, in that order, before
 * each test. A derived fixture adds a window in which the update alert can appear. The last test
 * runs the whole path, from the IP lookup on a simulated server to the recorded event.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KSAnalyticsControl.h"
#include "link/KSRequestManager.h"
#include "link/KSRequestManagerHooks.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/services/ChinaAnalytics.h"
#include "platform/services/Journal.h"
#include "platform/services/UpdateCheck.h"
#include "platform/services/WebAnalytics.h"
#include "support/TestHome.h"

using platform::Journal;

namespace {

class KSAnalyticsControlTest : public testing_support::TestHome {
protected:
    // The switch is static, so it is set to false first, whatever an earlier test left. Without
    // the hook, a region found by the server client would not reach the switch.
    void SetUp() override {
        TestHome::SetUp();
        KSAnalyticsControl::setAnalyticsInChina(false);
        KSAnalyticsControl::installServerClientHook();
        KSAnalyticsControl::initAnalytics();
    }
    // The hook lives in a shared object that outlives the test, so it is emptied here and the
    // switch is put back.
    void TearDown() override {
        KSRequestManagerHooks::shared().analyticsSwitch = {};
        KSAnalyticsControl::setAnalyticsInChina(false);
        TestHome::TearDown();
    }
};

// One event in a form that serves both services: the name is the China service's event id and the
// web service's category, and the attributes are one object for the former and one hit per entry
// for the latter.
struct EventCase {
    const char* name;
    std::function<void()> send;
    nlohmann::json attributes;
};

// Flags and numbers reach the services as texts: false becomes "fail" and -1000 becomes "-1000" in
// "CameraConnect".
const std::vector<EventCase>& sevenEvents() {
    static const std::vector<EventCase> cases = {
        {"FW_VER", [] { KSAnalyticsControl::eventGetVersionVersion("V-0.08.002"); }, {{"version", "V-0.08.002"}}},
        {"FW_DN", [] { KSAnalyticsControl::eventFirmeVareDownloadWithVersion("V-0.08.002"); }, {{"version", "V-0.08.002"}}},
        {"FW_UP", [] { KSAnalyticsControl::eventFirmeVareUploadWithVersion("V-0.08.003"); }, {{"version", "V-0.08.003"}}},
        {"CameraConnect", [] { KSAnalyticsControl::eventCameraConnectWithSuccess(false, -1000); },
         {{"result", "fail"}, {"errorcode", "-1000"}}},
        {"OpenSplash", [] { KSAnalyticsControl::eventOpenSplashOnClick(true); }, {{"clickAd", "success"}}},
        {"CameraFullScreen", [] { KSAnalyticsControl::eventCameraFullScreenClick(); }, {{"result", "success"}}},
        {"FwUploadNotice", [] { KSAnalyticsControl::eventFwUploadNoticeWithConfirm(false, true); }, {{"oper", "cancel"}}},
    };
    return cases;
}

TEST_F(KSAnalyticsControlTest, BothServicesStartAtLaunch) {
    EXPECT_TRUE(platform::ChinaAnalytics::isStarted());
    // SetUp has already started the services, so the first entries of the journal are read here
    // without another call.
    auto start = Journal::read("china-analytics", "start").at(0);
    EXPECT_EQ(start["reportPolicy"], 0);
    EXPECT_EQ(start["channel"], "WEB");
    EXPECT_EQ(start["valid"], true);
    ASSERT_TRUE(platform::WebAnalytics::shared().defaultTracker());
    EXPECT_EQ(Journal::read("web-analytics", "tracker").at(0)["valid"], true);
    auto configure = Journal::read("web-analytics", "configure");
    ASSERT_EQ(configure.size(), 4u);  // the service's default interval, then the app's three settings
    EXPECT_EQ(configure[1]["trackUncaughtExceptions"], true);
    EXPECT_EQ(configure[2]["dispatchInterval"], 20.0);
    EXPECT_EQ(configure[3]["logLevel"], 0);
}

// The region, decided by the server client, picks the service; the switch starts false.
TEST_F(KSAnalyticsControlTest, SevenEventsGoToTheServiceOfTheRegion) {
    struct Region {
        const char* stored;
        bool china;
    };
    // The order matters. Without a region the switch stays false as SetUp left it, "CN" turns it
    // on, and "US" must turn it off again, so both directions are tested.
    for (auto region : {Region{nullptr, false}, Region{"CN", true}, Region{"US", false}}) {
        if (region.stored) {
            platform::UserDefaults::standard().setString(KSRequestManager::kRegionKey, region.stored);
            // The region has to be stored before this call, which reads it and passes the decision
            // on through the hook.
            KSRequestManager::getCurrentCountryBySystemRegion();
        }
        EXPECT_EQ(KSAnalyticsControl::analyticsInChina(), region.china);
        for (const auto& c : sevenEvents()) {
            SCOPED_TRACE(std::string(c.name) + (region.china ? " in China" : " elsewhere"));
            // The journals grow over all events and regions, so each event is judged by what it
            // adds to these counts. That also shows that the other service got nothing.
            auto chinaBefore = Journal::read("china-analytics", "event").size();
            auto webBefore = Journal::read("web-analytics", "hit").size();
            c.send();
            auto china = Journal::read("china-analytics", "event");
            auto web = Journal::read("web-analytics", "hit");
            if (region.china) {
                ASSERT_EQ(china.size(), chinaBefore + 1);
                EXPECT_EQ(web.size(), webBefore);
                EXPECT_EQ(china.back()["eventId"], c.name);
                EXPECT_EQ(china.back()["attributes"], c.attributes);
            } else {
                EXPECT_EQ(china.size(), chinaBefore);
                // The fixed event, then one per attribute: category, action = value, label = key.
                ASSERT_EQ(web.size(), webBefore + 1 + c.attributes.size());
                EXPECT_EQ(web[webBefore]["category"], "ui_action");
                EXPECT_EQ(web[webBefore]["action"], "button_press");
                EXPECT_EQ(web[webBefore]["label"], "play");
                std::size_t i = webBefore + 1;
                // JSON objects are walked in the order of their keys, so "errorcode" is expected
                // before "result", whatever order the list above gives them.
                for (auto it = c.attributes.begin(); it != c.attributes.end(); ++it, ++i) {
                    EXPECT_EQ(web[i]["category"], c.name);
                    EXPECT_EQ(web[i]["action"], it.value());
                    EXPECT_EQ(web[i]["label"], it.key());
                    EXPECT_EQ(web[i]["value"], it.value());
                }
            }
        }
    }
    KSAnalyticsControl::eventConnectReport({{"Cmd", 3014}});  // sends nothing
    // The opposite flags to those in the list: false and true gave "cancel", true and false give
    // "fail". The last region was "US", so the hit is in the web journal.
    KSAnalyticsControl::eventFwUploadNoticeWithConfirm(true, false);
    EXPECT_EQ(Journal::read("web-analytics", "hit").back()["action"], "fail");
}

TEST_F(KSAnalyticsControlTest, ScreenViewCarriesTheScreenName) {
    KSAnalyticsControl::webAnalyticsViewWillAppear("Live");
    auto hit = Journal::read("web-analytics", "hit").back();
    EXPECT_EQ(hit["type"], "screenview");
    EXPECT_EQ(hit["screenName"], "Live");
}

}  // namespace

#include "foundation/ui/DDAlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

// Builds on the analytics fixture, so the services are already started, and adds a visible key
// window for the alert to appear in.
class UpdateOfferTest : public KSAnalyticsControlTest {
protected:
    void SetUp() override {
        KSAnalyticsControlTest::SetUp();
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 375, 667));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        KSAnalyticsControlTest::TearDown();
    }
    // The update alert on screen, if any.
    std::shared_ptr<DDAlertView> shownAlert() const {
        // Looks only at the window's direct subviews and passes over alerts that are no longer
        // visible, so a dismissed alert is not taken for a new one.
        for (const auto& v : window->subviews()) {
            if (auto a = std::dynamic_pointer_cast<DDAlertView>(v); a && a->isVisible()) return a;
        }
        return nullptr;
    }
    // Asks the update service with its answer set, as the app does at launch.
    void checkWith(const nlohmann::json& answer) {
        // The answer must be in place before the check asks for it. The poll afterwards lets the
        // run loop deliver it, so the alert can be looked for as soon as this returns.
        platform::UpdateCheck::setAnswer(answer);
        KSAnalyticsControl::checkUpdate();
        platform::RunLoop::main().poll();
    }
    std::shared_ptr<platform::Window> window;
};

TEST_F(UpdateOfferTest, NewerAppIsOfferedAndItsAddressOpenedOutsideTheApp) {
    checkWith({{"update", true}, {"update_log", "Faster start"}, {"path", "https://apps.example/dashcam"}});
    EXPECT_EQ(Journal::read("update-check", "check").back()["appKey"], KSAnalyticsControl::kAppKey);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "A new version is available");
    EXPECT_EQ(alert->message(), "Faster start");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitle(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitle(1), "Update now");
    alert->clickButton(1);
    // The whole list is compared, so the address must have been opened exactly once and nothing
    // else with it.
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"https://apps.example/dashcam"});
    EXPECT_FALSE(shownAlert());
}

TEST_F(UpdateOfferTest, NoOfferWithoutANewerAppAndNothingOpenedWithoutAnAddress) {
    // An address alone makes no offer when "update" is false, and neither does an empty answer or
    // the text "NO".
    for (const auto& answer : {nlohmann::json{{"update", false}, {"path", "https://apps.example/"}},
                               nlohmann::json::object(), nlohmann::json{{"update", "NO"}}}) {
        checkWith(answer);
        EXPECT_FALSE(shownAlert()) << answer.dump();
    }
    // An empty address does not hold back the alert. It only means that the update button opens
    // nothing.
    checkWith({{"update", true}, {"update_log", "Notes"}, {"path", ""}});
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    alert->clickButton(1);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    // Here the address is good and the notes are absent: the alert still appears, and its cancel
    // button opens nothing.
    checkWith({{"update", true}, {"path", "https://apps.example/"}});
    shownAlert()->clickButton(shownAlert()->cancelButtonIndex());
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

}  // namespace

#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/ServerSim.h"

namespace {

// The first launch in a region not yet known: the IP lookup through the server decides, and
// the events follow it.
TEST_F(KSAnalyticsControlTest, LookupThroughTheServerPicksTheService) {
    sim::ServerSim server;
    ASSERT_TRUE(server.start());
    // Sends requests for the lookup's host to the simulated server on this machine, so the client
    // keeps using its normal address.
    platform::NetworkMap::shared().add({"ip.dashcam-cloud.example", 80}, {"127.0.0.1", server.port()});
    // "CN" leaves the switch on, so the second round shows that another country turns it off
    // again.
    for (const char* country : {"CN", "DE"}) {
        SCOPED_TRACE(country);
        // Removes the region the previous round may have stored, so that the lookup decides each
        // time.
        platform::UserDefaults::standard().remove(KSRequestManager::kRegionKey);
        server.setCountry(country);
        // Empty until the block is called, so the wait below ends on a failed answer as well as on
        // a good one.
        std::optional<bool> answered;
        KSRequestManager::sharedManager()->requestLocationWithBlock([&](bool ok) { answered = ok; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answered.has_value(); }, std::chrono::seconds(5)));
        EXPECT_EQ(KSAnalyticsControl::analyticsInChina(), std::string(country) == "CN");
        auto chinaBefore = Journal::read("china-analytics", "event").size();
        KSAnalyticsControl::eventCameraFullScreenClick();
        EXPECT_EQ(Journal::read("china-analytics", "event").size(), chinaBefore + (std::string(country) == "CN" ? 1 : 0));
    }
    // Requests still open are dropped before the server they depend on stops.
    platform::HttpClient::shared().cancelAll();
    server.stop();
}

}  // namespace
