#include "ServicesFixture.h"

#include "platform/services/PhotoLibrary.h"

void ServicesFixture::SetUp() {
    TestHome::SetUp();
    platform::PhotoLibrary::resetShared();
}

void ServicesFixture::TearDown() {
    platform::PhotoLibrary::resetShared();
    TestHome::TearDown();
}
