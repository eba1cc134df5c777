// How the phone is held: a change posts one notification; the same value again none.
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "support/TestHome.h"

namespace {

class DeviceOrientationTest : public testing_support::TestHome {};

TEST_F(DeviceOrientationTest, ChangesPostOneNotificationEach) {
    using platform::Device;
    using platform::DeviceOrientation;
    EXPECT_EQ(Device::orientation(), DeviceOrientation::Portrait);
    std::vector<DeviceOrientation> seen;
    // The handler asks the device for its orientation instead of reading the notification, so seen
    // also shows that the new value is already in place when observers are told.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, Device::kOrientationDidChangeNotification,
        [&](const platform::Notification&) { seen.push_back(Device::orientation()); });
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    // Repeats the value just set, so four calls must leave three entries in seen; a notification
    // here would add a second LandscapeLeft.
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    Device::setOrientation(DeviceOrientation::LandscapeRight);
    Device::setOrientation(DeviceOrientation::FaceUp);
    EXPECT_EQ(seen, (std::vector<DeviceOrientation>{DeviceOrientation::LandscapeLeft, DeviceOrientation::LandscapeRight,
                                                    DeviceOrientation::FaceUp}));
    // Going back for the next test tells nobody.
    Device::resetOrientation();
    EXPECT_EQ(Device::orientation(), DeviceOrientation::Portrait);
    // Still three after the reset: the return to Portrait changed the value without reaching the
    // observer.
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
