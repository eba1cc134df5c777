/*
 * Checks the bar's geometry, label and reported progress after setProgressValue. The 300-point bar
 * turns each share into round numbers, so every expected frame can be worked out by hand. A second
 * test covers a bar of no width, where the share shown cannot be measured.
 */
#include "app/live/KSUrgentRecordLineProgress.h"

#include <gtest/gtest.h>

#include "LiveViewsFixture.h"
#include "platform/Bundle.h"

using platform::Rect;

using KSUrgentRecordLineProgressTest = LiveViewsFixture;

// The white part covers the elapsed share on the right; the seconds left (of 10, no
// decimals) stand right-aligned just left of the boundary.
TEST_F(KSUrgentRecordLineProgressTest, ShowsTheElapsedShareAndTheSecondsLeft) {
    auto bar = std::make_shared<KSUrgentRecordLineProgress>(Rect(0, 0, 300, 6));
    EXPECT_EQ(bar->progress(), 0);
    EXPECT_EQ(bar->backgroundColor(), std::nullopt);
    EXPECT_EQ(bar->progressView().frame(), Rect());
    EXPECT_EQ(bar->progressView().backgroundColor(), platform::Color::whiteColor());
    EXPECT_EQ(bar->timeLabel().textAlignment(), platform::TextAlignment::Right);

    const std::string unit = platform::Localization::string("camera_second");
    // 5 points scaled by 375/414, about 4.53. At 0.25 the label therefore ends at 225 - 4.53 =
    // 220.47.
    const double margin = 375 * 5 / 414.0;
    struct Case {
        double value;
        double whiteX, whiteWidth;
        const char* seconds;  // 7.5 prints as 8
    };
    // For 0.25 the white part is 300 * 0.25 = 75 wide and starts at 300 - 75 = 225; 10 - 2.5
    // leaves 7.5 seconds.
    for (Case c : {Case{0, 300, 0, "10"}, Case{0.25, 225, 75, "8"}, Case{0.5, 150, 150, "5"}, Case{1, 0, 300, "0"}}) {
        SCOPED_TRACE(c.value);
        bar->setProgressValue(c.value);
        EXPECT_EQ(bar->backgroundColor(), platform::Color::rgb255(220, 0, 72));
        EXPECT_RECT_NEAR(bar->progressView().frame(), c.whiteX, 0, c.whiteWidth, 6);
        EXPECT_EQ(bar->timeLabel().text(), c.seconds + unit);
        EXPECT_NEAR(bar->timeLabel().frame().maxX(), c.whiteX - margin, 1e-9);
        EXPECT_EQ(bar->timeLabel().frame().height(), 6);
        EXPECT_NEAR(bar->progress(), c.value, 1e-12);
    }

    // setProgress stores the value and changes nothing shown.
    bar->setProgress(0.1);
    EXPECT_NEAR(bar->progress(), 1.0, 1e-12);
    EXPECT_EQ(bar->timeLabel().text(), "0" + unit);
}

// The reported progress is 0, not a division by zero, while the label still follows the value
// passed in: half of 10 seconds is 5.
TEST_F(KSUrgentRecordLineProgressTest, ABarWithoutWidthReadsZero) {
    auto bar = std::make_shared<KSUrgentRecordLineProgress>(Rect(0, 0, 0, 6));
    bar->setProgressValue(0.5);
    EXPECT_EQ(bar->progress(), 0);
    EXPECT_EQ(bar->timeLabel().text(), "5" + platform::Localization::string("camera_second"));
}
