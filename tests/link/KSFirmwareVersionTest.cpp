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
        // The first major release: newer than every V-0.x, whatever the number of parts.
        {"V-1.0.0", "V-0.07.026", 1},
        {"V-1", "V-0.07.026", 1},
        {"V-1.0", "V-0.99.999", 1},
        {"V-1.00.001", "V-1.0.1", 0},        // 00 and 0 are the same value
        {"V-1.0.10", "V-1.0.9", 1},
        {"V-1.0", "V-1.0.0", -1},            // a prefix is the lower
        {"V-0.99.999", "V-1", -1},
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
    EXPECT_TRUE(KSFirmwareVersion::isNewer(std::string("V-1.0.0"), KSFirmwareVersion::kThumbnailsForAll));
    EXPECT_TRUE(KSFirmwareVersion::isNewer(std::string("V-1"), KSFirmwareVersion::kSnapshotAndUploadMode));
    EXPECT_TRUE(KSFirmwareVersion::isNewer(std::string("V-1.0"), KSFirmwareVersion::kUpdatesWithoutReports));
}

}  // namespace
