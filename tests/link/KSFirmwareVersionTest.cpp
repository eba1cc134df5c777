#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "link/KSFirmwareVersion.h"

namespace {

TEST(KSFirmwareVersionTest, ComparesDigitRunsByValueAndAbsentVersionsByTheirRule) {
    using T = std::optional<std::string>;
    struct Case {
        T a, b;
        int order;
    };
    const Case cases[] = {
        {"V-0.08.002", "V-0.07.026", 1},
        {"V-0.07.026", "V-0.08.002", -1},
        {"V-0.08.002", "V-0.08.002", 0},
        {"V-0.08.010", "V-0.08.9", 1},       // 010 is ten
        {"V-0.08", "V-0.08.002", -1},        // a prefix is the lower
        {"v-0.08.002", "V-0.08.002", 1},     // case counts as it stands
        {"V-0.08.002", "0.08.002", 1},       // so does the prefix
        {std::nullopt, "V-0.08.002", 0},     // absent first: the same as anything
        {std::nullopt, std::nullopt, 0},
        {"V-0.08.002", std::nullopt, 1},     // any version is newer than none
        {"", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("<none>") + " / " + c.b.value_or("<none>"));
        EXPECT_EQ(KSFirmwareVersion::compare(c.a, c.b), c.order);
        EXPECT_EQ(KSFirmwareVersion::isNewer(c.a, c.b), c.order > 0);
        EXPECT_EQ(KSFirmwareVersion::isOlder(c.a, c.b), c.order < 0);
    }
}

TEST(KSFirmwareVersionTest, ThresholdsSwitchTheCameraFeatures) {
    // A camera whose version was never read is new enough for snapshots and newer than no threshold.
    EXPECT_FALSE(KSFirmwareVersion::isOlder(std::nullopt, KSFirmwareVersion::kSnapshotAndUploadMode));
    EXPECT_FALSE(KSFirmwareVersion::isNewer(std::nullopt, KSFirmwareVersion::kUpdatesWithoutReports));
    EXPECT_TRUE(KSFirmwareVersion::isOlder(std::string("V-0.08.001"), KSFirmwareVersion::kSnapshotAndUploadMode));
    EXPECT_TRUE(KSFirmwareVersion::isNewer(std::string("V-0.08.003"), KSFirmwareVersion::kSnapshotAndUploadMode));
    EXPECT_FALSE(KSFirmwareVersion::isNewer(std::string("V-0.07.010"), KSFirmwareVersion::kUpdatesWithoutReports));
    EXPECT_TRUE(KSFirmwareVersion::isNewer(std::string("V-0.07.027"), KSFirmwareVersion::kThumbnailsForAll));
}

}  // namespace
