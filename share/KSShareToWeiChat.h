#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "share/KSShareBase.h"

// A share to WeChat: to a chat (platform 0), the Moments timeline (1) or the favourites (any
// other value). A chat message carries the app's name as title and the share title as
// description; the others the share title alone. Type 2 sends the page's address, type 1 the
// video file's bytes with its extension, type 0 the picture as JPEG.
class KSShareToWeiChat : public KSShareBase {
public:
    static bool isAvailable();  // the WeChat app is installed
    void doShare() override;
    // The text after the last "." of the URL's last path component; none without a ".".
    static std::optional<std::string> getExtensionPart(const std::string& url);

    std::uint64_t platform = 0;
};
