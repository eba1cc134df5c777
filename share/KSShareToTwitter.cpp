/*
 * Checks for and opens the system compose sheet for Twitter with inherited code.
 */
#include "share/KSShareToTwitter.h"

bool KSShareToTwitter::isAvailable() {
    return platform::ComposeViewController::isAvailableForServiceType(platform::ComposeServiceType::Twitter);
}

void KSShareToTwitter::doShare() { shareWithComposeSheet(platform::ComposeServiceType::Twitter); }
