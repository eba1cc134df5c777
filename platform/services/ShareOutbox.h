#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace platform {

// Where the share stand-ins keep a copy of what a service took: <home>/Media/ShareOutbox/<service>/,
// one file a payload named "<seq>-<kind>.<ext>" (seq: a counter of the process, zero-padded),
// so a test or a user sees exactly what was shared. Thread-safe.
class ShareOutbox {
public:
    static std::string folder(const std::string& service);
    // Writes the bytes and answers the journal fields that describe them: "file" (the path),
    // "bytes", "md5", and for pictures that decode "width" and "height" in pixels.
    // An empty payload writes nothing and answers {"bytes": 0}.
    static nlohmann::json keep(const std::string& service, const std::string& kind, const std::string& extension,
                               const Data& bytes);
    // The extension that fits picture bytes ("jpg", "png", else "bin").
    static std::string pictureExtension(const Data& bytes);
};

// Which share apps the phone has, at start: DASHCAM_SHARE_APPS, a comma list of "wechat",
// "qq", "weibo", "facebook" and "twitter"; unset means all of them, empty none.
class ShareApps {
public:
    static bool installedAtStart(const std::string& app);
};

}  // namespace platform
