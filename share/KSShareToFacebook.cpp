/*
 * Checks for and opens the system compose sheet for Facebook with inherited code.
 */
#include "share/KSShareToFacebook.h"

bool KSShareToFacebook::isAvailable() {
    return platform::ComposeViewController::isAvailableForServiceType(platform::ComposeServiceType::Facebook);
}

void KSShareToFacebook::doShare() { shareWithComposeSheet(platform::ComposeServiceType::Facebook); }
