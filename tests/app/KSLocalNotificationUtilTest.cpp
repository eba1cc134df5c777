/*
 * Schedules reminders through KSLocalNotificationUtil, then reads them back from the shared
 * notification centre and from the journal. The fixture sets the wall clock and puts the main run
 * loop on virtual time, so a reminder comes due only when a test calls advance(). The first test
 * follows one reminder from scheduling to firing and another that is cancelled in time. The second
 * mixes the app's reminders with a foreign one to show what a single cancel removes.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "app/KSLocalNotificationUtil.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/LocalNotificationCenter.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::LocalNotificationCenter;

namespace {

class KSLocalNotificationUtilTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::WallClock::set(platform::SystemTime(std::chrono::hours(24 * 365 * 47)));
        platform::RunLoop::main().setVirtualTime(true);
    }
    LocalNotificationCenter& center() { return LocalNotificationCenter::shared(); }
};

// As the application delegate does: the reminder one second ahead, cancelled 4.0 seconds later.
TEST_F(KSLocalNotificationUtilTest, ReminderIsScheduledAndCancelled) {
    int received = 0;
    center().setReceiveHandler([&](const platform::LocalNotification&) { ++received; });
    KSLocalNotificationUtil::registerLocalNotification(1, "Back to DashCam");
    auto list = center().scheduled();
    ASSERT_EQ(list.size(), 1u);
    const auto& n = list[0];
    // The first argument is the delay in seconds. The comparison is exact, so the wall clock must
    // stand still between registering and this line.
    EXPECT_EQ(n.fireDate, platform::WallClock::now() + 1s);
    EXPECT_EQ(n.alertBody, "Back to DashCam");
    EXPECT_EQ(n.userInfo, nlohmann::json({{"car_camera_local_notification_key", "car_camera_local_notification"}}));
    EXPECT_EQ(n.repeatInterval.count(), 0);
    EXPECT_TRUE(n.soundName.empty());
    EXPECT_FALSE(n.badgeNumber);
    EXPECT_EQ(n.timeZone, platform::TimeZone::defaultId());
    EXPECT_EQ(center().registeredTypes(), LocalNotificationCenter::Badge | LocalNotificationCenter::Alert);

    // The single advance covers both events in order: the reminder fires at 1 s and the cancel
    // runs at 4 s, when nothing is left to remove.
    platform::RunLoop::main().performAfter(this, "cancel", 4s, [] { KSLocalNotificationUtil::cancelLocalNotification(); });
    platform::RunLoop::main().advance(4s);
    EXPECT_EQ(received, 1);  // it fired at one second
    EXPECT_TRUE(center().scheduled().empty());

    // Scheduled 2 s ahead and cancelled before: it never fires.
    KSLocalNotificationUtil::registerLocalNotification(2, "Back to DashCam");
    KSLocalNotificationUtil::cancelLocalNotification();
    platform::RunLoop::main().advance(5s);
    EXPECT_EQ(received, 1);
    // The journal keeps both schedule entries, although one reminder has fired and the other was
    // cancelled.
    EXPECT_EQ(platform::Journal::read("local-notifications", "schedule").size(), 2u);
}

TEST_F(KSLocalNotificationUtilTest, OneCancelRemovesOnlyTheFirstAndClearsTheBadge) {
    center().setBadgeNumber(5);
    platform::LocalNotification foreign;
    foreign.fireDate = platform::WallClock::now() + 1s;
    foreign.userInfo = {{"other", 1}};
    center().schedule(foreign);
    KSLocalNotificationUtil::registerLocalNotification(1, "first");
    KSLocalNotificationUtil::registerLocalNotification(1, "second");

    KSLocalNotificationUtil::cancelLocalNotification();
    auto left = center().scheduled();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].userInfo, foreign.userInfo);  // not the app's: kept
    EXPECT_EQ(left[1].alertBody, "second");
    EXPECT_EQ(center().badgeNumber(), 0);

    auto badges = platform::Journal::read("local-notifications", "badge");
    // Guards the index below: with the 5 set at the start, then 1 and 0, there are at least three
    // entries.
    ASSERT_GE(badges.size(), 3u);
    EXPECT_EQ(badges[badges.size() - 2]["number"], 1);  // 1, then 0
    EXPECT_EQ(badges.back()["number"], 0);

    // A cancel with nothing of the app's left only clears the badge.
    KSLocalNotificationUtil::cancelLocalNotification();
    // The call before this one removes "second"; this one finds only the foreign notification and
    // must leave it, hence the count of 1.
    KSLocalNotificationUtil::cancelLocalNotification();
    EXPECT_EQ(center().scheduled().size(), 1u);
}

}  // namespace
