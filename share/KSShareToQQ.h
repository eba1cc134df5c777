#pragma once
#include <cstdint>

#include "share/KSShareBase.h"

// A share to QQ chat (platform 0) or QZone (1): a news object for a page (flagged for QZone), a
// QZone video for a library video (QZone only), an image (chat) or an image array (QZone) for a
// picture. The kit's result code is logged.
class KSShareToQQ : public KSShareBase {
public:
    static bool isAvailable();  // the QQ app (app kind 0) is installed
    void doShare() override;

    std::uint64_t platform = 0;
};
