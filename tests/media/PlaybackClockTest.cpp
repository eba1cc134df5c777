#include <gtest/gtest.h>

#include <optional>

#include "media/KSPlaybackClock.h"

// The present thread's due test and the clock's corrections, on a clock the test sets by hand.
namespace {

struct DueCase {
    const char* name;
    bool live;
    double elapsed;                 // the clock's reading before the test (it runs)
    double head;                    // the head frame's position
    std::optional<double> newest;   // the newest queued frame's position
    bool due;
    bool liveReset;
    double elapsedAfter;            // the clock's reading after the test
};

class PlaybackClockDueTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(PlaybackClockDueTest, AnswersFromTheReadingBeforeAnyCorrection) {
    const DueCase& c = GetParam();
    double now = 100.0;
    KSPlaybackClock clock;
    clock.setTimeSource([&] { return now; });
    clock.reset(0.0);
    now += c.elapsed;
    const KSPlaybackClock::Due due = clock.isDue(c.head, c.newest, c.live);
    EXPECT_EQ(due.due, c.due);
    EXPECT_EQ(due.liveReset, c.liveReset);
    ASSERT_TRUE(clock.elapsed());
    EXPECT_NEAR(*clock.elapsed(), c.elapsedAfter, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackClockDueTest,
    ::testing::Values(
        // Live: the newest frame leads by 1.2 s, the clock jumps to it; the head is due at once.
        DueCase{"LiveNewestFarAhead", true, 2.0, 1.9, 3.2, true, true, 3.2},
        DueCase{"LiveNewestWithinASecond", true, 2.0, 1.9, 2.9, true, false, 2.0},
        DueCase{"LiveHeadNotYetDue", true, 2.0, 2.5, 2.5, false, false, 2.0},
        DueCase{"LiveEmptyAfterTheHead", true, 2.0, 1.9, std::nullopt, true, false, 2.0},
        // Other streams: a head 0.7 s behind moves the clock back to it, and is still shown now.
        DueCase{"FileHeadFarBehind", false, 2.0, 1.3, std::nullopt, true, false, 1.3},
        DueCase{"FileHeadFarAhead", false, 2.0, 2.7, std::nullopt, false, false, 2.7},
        DueCase{"FileHeadWithinTheDrift", false, 2.0, 2.4, std::nullopt, false, false, 2.0},
        // A file's clock ignores the newest frame.
        DueCase{"FileIgnoresTheNewest", false, 2.0, 1.9, 9.0, true, false, 2.0}),
    [](const ::testing::TestParamInfo<DueCase>& info) { return std::string(info.param.name); });

// A live picture is late, and passed over, only while the picture after it is due as well: the
// newest due picture is always shown, and the picture keeps up with the camera on a device that
// cannot draw every one. Other streams show every picture.
TEST(PlaybackClockTest, ALivePictureIsLateOnlyWhileTheNextPictureIsDueToo) {
    double now = 100.0;
    KSPlaybackClock clock;
    clock.setTimeSource([&] { return now; });
    clock.reset(0.0);
    now += 2.0;
    EXPECT_TRUE(clock.isDue(1.0, 2.5, true, 1.04).late);
    EXPECT_TRUE(clock.isDue(1.96, 2.5, true, 1.99).late);
    const KSPlaybackClock::Due next = clock.isDue(1.96, 2.5, true, 2.0);  // exactly at the clock: not due yet
    EXPECT_TRUE(next.due);
    EXPECT_FALSE(next.late);
    EXPECT_FALSE(clock.isDue(1.96, 2.5, true, 2.04).late);
    EXPECT_FALSE(clock.isDue(1.96, 1.96, true, std::nullopt).late);  // no picture behind it
    EXPECT_FALSE(clock.isDue(2.04, 2.5, true, 1.0).late);            // the head itself is not due
    const KSPlaybackClock::Due file = clock.isDue(1.9, 2.5, false, 1.95);
    EXPECT_TRUE(file.due);
    EXPECT_FALSE(file.late);
    ASSERT_TRUE(clock.elapsed());
    EXPECT_NEAR(*clock.elapsed(), 2.0, 1e-9);  // passing a picture over leaves the clock alone
}

TEST(PlaybackClockTest, AStoppedClockStartsAtTheHeadWhichIsThenNotYetDue) {
    double now = 50.0;
    KSPlaybackClock clock;
    clock.setTimeSource([&] { return now; });
    EXPECT_FALSE(clock.elapsed());
    const KSPlaybackClock::Due due = clock.isDue(4.0, 6.0, true);
    EXPECT_FALSE(due.due);  // the clock reads exactly the head's position
    EXPECT_TRUE(due.liveReset);  // the newest frame leads the fresh clock by 2 s
    ASSERT_TRUE(clock.elapsed());
    EXPECT_NEAR(*clock.elapsed(), 6.0, 1e-9);
}

}  // namespace
