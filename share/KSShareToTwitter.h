#pragma once
#include "share/KSShareBase.h"

// A share through the system's Twitter compose sheet: the title as text, and the page (type 2) or
// the picture (type 0); the user posts or cancels there.
class KSShareToTwitter : public KSShareBase {
public:
    // Whether the compose sheet is available for Twitter.
    static bool isAvailable();
    void doShare() override;
};
