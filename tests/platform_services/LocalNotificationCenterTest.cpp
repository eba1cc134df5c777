/*
 * Schedules local notifications and follows them until they are delivered, presented, cancelled or
 * repeated. The fixture keeps a settable wall clock and the virtual run loop in step, because fire
 * dates are wall clock times while firing happens on the loop. With a receive handler installed
 * the notification goes to the app; without one the centre presents it as the registered settings
 * allow. Dropping the shared instance stands for the end of the process, after which the stored
 * state has to come back.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/LocalNotificationCenter.h"

using namespace std::chrono_literals;
using platform::LocalNotification;
using platform::LocalNotificationCenter;

namespace {

class LocalNotificationCenterTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // A fixed instant, 438,000 hours after the clock's epoch, makes the fire dates independent
        // of the real date.
        start = platform::SystemTime(std::chrono::hours(24 * 365 * 50));
        platform::WallClock::set(start);
        platform::RunLoop::main().setVirtualTime(true);
    }
    // Moves the run loop and the wall clock on together.
    void advance(std::chrono::milliseconds d) {
        elapsed += d;
        // The wall clock moves first, so code run by the loop sees a time at which the date has
        // been reached. The offset is added to the fixed start, not to the current reading.
        platform::WallClock::set(start + elapsed);
        platform::RunLoop::main().advance(d);
    }
    LocalNotification reminder(std::chrono::seconds in, std::string body = "Back to the app") {
        LocalNotification n;
        // The date is relative to the wall clock at the time of the call, so a reminder made after
        // advance counts from the new time.
        n.fireDate = platform::WallClock::now() + in;
        n.alertBody = std::move(body);
        n.userInfo = {{"kind", "reminder"}};
        return n;
    }
    LocalNotificationCenter& center() { return LocalNotificationCenter::shared(); }

    platform::SystemTime start;
    std::chrono::milliseconds elapsed{0};
};

TEST_F(LocalNotificationCenterTest, FiresAtItsDateToTheRunningApp) {
    std::vector<LocalNotification> received;
    center().setReceiveHandler([&](const LocalNotification& n) { received.push_back(n); });
    std::string id = center().schedule(reminder(2s));
    EXPECT_FALSE(id.empty());
    ASSERT_EQ(center().scheduled().size(), 1u);

    // One millisecond short of the date nothing may arrive; the next millisecond delivers it.
    advance(1999ms);
    EXPECT_TRUE(received.empty());
    advance(1ms);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].identifier, id);
    EXPECT_EQ(received[0].userInfo["kind"], "reminder");
    EXPECT_TRUE(center().scheduled().empty());
    advance(10s);
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(platform::Journal::read("local-notifications", "receive").size(), 1u);
}

TEST_F(LocalNotificationCenterTest, WithoutTheAppTheSystemPresentsWhatTheSettingsAllow) {
    struct Case {
        int types;
        std::string alert;
        int badge;
    };
    for (auto c : {Case{LocalNotificationCenter::Alert | LocalNotificationCenter::Badge, "Back to the app", 3},
                   Case{LocalNotificationCenter::Badge, "", 3}, Case{0, "", 0}}) {
        // A fresh instance has no receive handler and an empty presented list, so the count of one
        // below holds in each round.
        LocalNotificationCenter::resetShared();
        // The badge survives the reset. Without this line the last case, which expects 0, would
        // still read the 3 of the round before.
        center().setBadgeNumber(0);
        center().registerSettings(c.types);
        auto n = reminder(1s);
        n.badgeNumber = 3;
        center().schedule(n);
        advance(1s);
        // Even with no type allowed the notification counts as presented; just its alert text and
        // badge are withheld.
        ASSERT_EQ(center().presented().size(), 1u);
        EXPECT_EQ(center().badgeNumber(), c.badge);
        EXPECT_EQ(platform::Journal::read("local-notifications", "present").back()["alert"], c.alert);
    }
}

TEST_F(LocalNotificationCenterTest, CancelledNotificationsNeverFire) {
    int received = 0;
    center().setReceiveHandler([&](const LocalNotification&) { ++received; });
    center().schedule(reminder(1s));
    center().schedule(reminder(1s));
    auto list = center().scheduled();
    ASSERT_EQ(list.size(), 2u);
    center().cancel(list[0]);
    LocalNotification unknown;
    // Cancelling goes by identifier, and an unknown one leaves both scheduled entries in place.
    unknown.identifier = "nope";
    center().cancel(unknown);
    ASSERT_EQ(center().scheduled().size(), 1u);
    EXPECT_EQ(center().scheduled()[0].identifier, list[1].identifier);
    advance(2s);
    EXPECT_EQ(received, 1);

    center().schedule(reminder(1s));
    center().cancelAll();
    advance(2s);
    EXPECT_EQ(received, 1);
}

TEST_F(LocalNotificationCenterTest, ScheduledNotificationsAndBadgeOutliveTheProcess) {
    center().setBadgeNumber(4);
    center().registerSettings(LocalNotificationCenter::Alert);
    center().schedule(reminder(10s, "later"));
    center().schedule(reminder(3s, "missed"));

    LocalNotificationCenter::resetShared();  // the app ends; the system keeps its notifications
    platform::RunLoop::resetShared();
    // The new loop knows nothing of the old one's set-up, so it needs its thread and virtual time
    // again before the centre uses it.
    platform::RunLoop::main().bindToCurrentThread();
    platform::RunLoop::main().setVirtualTime(true);
    elapsed = 5s;  // the app starts again five seconds later
    // The clock is set directly, without running the loop, because nothing could fire while the
    // app was away. At 5 s the reminder for 3 s is overdue and the one for 10 s is not.
    platform::WallClock::set(start + elapsed);

    EXPECT_EQ(center().badgeNumber(), 4);
    EXPECT_EQ(center().registeredTypes(), LocalNotificationCenter::Alert);
    ASSERT_EQ(center().scheduled().size(), 2u);
    std::vector<std::string> bodies;
    // The handler is installed before the loop runs, so the overdue notification reaches the app
    // instead of being presented.
    center().setReceiveHandler([&](const LocalNotification& n) { bodies.push_back(n.alertBody); });
    advance(0ms);  // a date that passed while the app was away fires at once
    EXPECT_EQ(bodies, std::vector<std::string>{"missed"});
    // Five seconds more bring the clock to 10 s, the date of the second reminder.
    advance(5s);
    EXPECT_EQ(bodies, (std::vector<std::string>{"missed", "later"}));
}

TEST_F(LocalNotificationCenterTest, RepeatingNotificationStaysScheduled) {
    int received = 0;
    center().setReceiveHandler([&](const LocalNotification&) { ++received; });
    auto n = reminder(60s);
    n.repeatInterval = 60s;
    center().schedule(n);
    // A single advance passes the dates at 60, 120 and 180 seconds, and each one must fire. The
    // entry then stands at 240.
    advance(180s);
    EXPECT_EQ(received, 3);
    ASSERT_EQ(center().scheduled().size(), 1u);
    EXPECT_EQ(center().scheduled()[0].fireDate, start + 240s);
}

}  // namespace
