/*
 * Resets six shared services on both sides of a test and inside the test home's set-up and
 * tear-down: the home is set up before the first reset, and the second reset runs before the
 * home's own tear-down.
 */
#include "ServicesFixture.h"

#include "platform/services/BleRadio.h"
#include "platform/services/ChinaAnalytics.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/UpdateCheck.h"
#include "platform/services/WebAnalytics.h"

namespace {
void resetServices() {
    platform::PhotoLibrary::resetShared();
    platform::LocalNotificationCenter::resetShared();
    platform::WebAnalytics::resetShared();
    platform::ChinaAnalytics::resetShared();
    platform::UpdateCheck::resetShared();
    platform::BleRadio::resetShared();
}
}  // namespace

void ServicesFixture::SetUp() {
    TestHome::SetUp();
    resetServices();
}

void ServicesFixture::TearDown() {
    resetServices();
    TestHome::TearDown();
}
