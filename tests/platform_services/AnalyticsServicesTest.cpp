/*
 * Exercises two analytics services and an update check by calling them as an app would and then
 * reading back what they wrote to the journal. The journal is the main evidence: accepted and
 * dropped events appear there under different names. The web service also queues its hits, which
 * virtual time on the main run loop lets the test observe up to the exact second of dispatch. The
 * update check delivers its answer through that same loop.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/RunLoop.h"
#include "platform/services/ChinaAnalytics.h"
#include "platform/services/Journal.h"
#include "platform/services/UpdateCheck.h"
#include "platform/services/WebAnalytics.h"

using namespace std::chrono_literals;
using platform::Journal;

namespace {

class AnalyticsServicesTest : public ServicesFixture {};

TEST_F(AnalyticsServicesTest, ChinaServiceCountsEventsOnlyOnceStartedWithAValidKey) {
    platform::ChinaAnalytics::event("FW_VER", {{"version", "V-0.08.002"}});
    platform::ChinaAnalytics::startWithAppKey("not-a-key", 0, "WEB");
    EXPECT_FALSE(platform::ChinaAnalytics::isStarted());
    platform::ChinaAnalytics::event("FW_VER", {{"version", "V-0.08.002"}});
    // One event was dropped before any start and one after a start whose key was refused, which
    // makes two.
    EXPECT_EQ(Journal::read("china-analytics", "event-dropped").size(), 2u);

    platform::ChinaAnalytics::startWithAppKey("5a191421c9daaaf8971264f4", 0, "WEB");
    ASSERT_TRUE(platform::ChinaAnalytics::isStarted());
    nlohmann::json attrs = {{"version", "V-0.08.002"}, {"nested", {{"a", 1}}}, {"n", 3}};
    // With version, nested and n this gives 15 attributes. The nested object is not allowed, which
    // leaves 14 candidates for ten places.
    for (int i = 0; i < 12; ++i) attrs["k" + std::to_string(i)] = "v";
    platform::ChinaAnalytics::event("FW_VER", attrs);
    auto events = Journal::read("china-analytics", "event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["eventId"], "FW_VER");
    const auto& kept = events[0]["attributes"];
    EXPECT_EQ(kept.size(), 10u);  // at most ten, texts and numbers only
    EXPECT_FALSE(kept.contains("nested"));
    EXPECT_EQ(Journal::read("china-analytics", "start").back()["channel"], "WEB");
}

TEST_F(AnalyticsServicesTest, WebServiceSendsHitsAndDispatchesThemOnItsInterval) {
    auto& loop = platform::RunLoop::main();
    loop.setVirtualTime(true);
    auto& wa = platform::WebAnalytics::shared();
    wa.setTrackUncaughtExceptions(true);
    wa.setDispatchInterval(20);
    wa.setLogLevel(0);
    EXPECT_FALSE(wa.defaultTracker());
    auto tracker = wa.trackerWithTrackingId("WA-20170615-01");
    // Asking twice for one id must give the same object. These trackers are made second, so the
    // default stays with the first.
    EXPECT_EQ(wa.trackerWithTrackingId("WA-00000000-02"), wa.trackerWithTrackingId("WA-00000000-02"));
    EXPECT_EQ(wa.defaultTracker(), tracker);  // the first one made

    // A value set on the tracker is carried by hits sent later, as the screenName of the ui_action
    // hit shows.
    tracker->set("screenName", "Live");
    tracker->send(platform::WebAnalyticsTracker::eventHit("ui_action", "button_press", "play", nullptr));
    tracker->send(platform::WebAnalyticsTracker::eventHit("FW_DN", "", "version", "V-0.08.002"));  // no action
    tracker->send(platform::WebAnalyticsTracker::screenViewHit());
    auto hits = Journal::read("web-analytics", "hit");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["category"], "ui_action");
    EXPECT_EQ(hits[0]["screenName"], "Live");
    EXPECT_EQ(hits[1]["type"], "screenview");
    EXPECT_EQ(Journal::read("web-analytics", "hit-dropped").size(), 1u);

    EXPECT_EQ(wa.queuedHits(), 2u);
    // The interval is 20, so at 19 seconds both hits are still queued and one second more empties
    // the queue.
    loop.advance(19s);
    EXPECT_EQ(wa.queuedHits(), 2u);
    loop.advance(1s);
    EXPECT_EQ(wa.queuedHits(), 0u);
    EXPECT_EQ(Journal::read("web-analytics", "dispatch").back()["hits"], 2);

    // A malformed id still yields a usable tracker; the refusal shows when a hit is sent.
    auto bad = wa.trackerWithTrackingId("UA-1-1");
    bad->send(platform::WebAnalyticsTracker::screenViewHit());
    EXPECT_EQ(Journal::read("web-analytics", "hit-dropped").back()["reason"], "invalid tracking id");
}

TEST_F(AnalyticsServicesTest, UpdateCheckAnswersOnTheMainLoop) {
    // The callback writes to locals of this lambda by reference, so the loop is polled before they
    // go out of scope.
    auto ask = [&] {
        nlohmann::json answer;
        bool called = false;
        platform::UpdateCheck::check("5a191421c9daaaf8971264f4", "WEB", [&](const nlohmann::json& a) {
            answer = a;
            called = true;
        });
        EXPECT_FALSE(called);  // never before the call returns
        platform::RunLoop::main().poll();
        EXPECT_TRUE(called);
        return answer;
    };
    // With no answer prepared, the check reports that there is no update.
    EXPECT_EQ(ask(), nlohmann::json({{"update", false}}));
    nlohmann::json newer = {{"update", true}, {"version", "2.0"}, {"update_log", "Faster"}, {"path", "http://x/"}};
    platform::UpdateCheck::setAnswer(newer);
    EXPECT_EQ(ask(), newer);
    EXPECT_EQ(Journal::read("update-check", "check").size(), 2u);
}

}  // namespace
