#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/ComposeViewController.h"
#include "platform/ui/Picture.h"

// One share of one piece of content to one outside service: the share sheet makes a target for
// the button tapped, fills it, sends doShare and lets it go. The base holds the content; each
// service is a subclass. A target tells nobody the outcome: it writes to the log whether the
// service took the request. Main thread only.
class KSShareBase {
public:
    enum : std::uint64_t { ShareTypeImage = 0, ShareTypeLocalVideo = 1, ShareTypeWebPage = 2 };

    KSShareBase();
    virtual ~KSShareBase();

    // Whether this service can be offered now; the base never is.
    static bool isAvailable() { return false; }
    // Builds the request for shareType and hands it to the service; the base does nothing.
    virtual void doShare() {}

    std::uint64_t shareType = ShareTypeImage;
    platform::PicturePtr thumbImage;           // preview of link and image shares; "videoShare" at first
    platform::PicturePtr shareImage;           // the picture of an image share
    std::optional<std::string> shareURL;       // the page of a web-page share
    std::optional<std::string> localVideoURL;  // a file:// URL or the photo library's URL of the video
    std::string title;                         // the text sent with the share
    std::optional<std::string> text;           // carried along; no target sends it

protected:
    // The system compose sheet of a service with the title and, by type, the address or the
    // picture, presented from the root screen of the application's first window.
    void shareWithComposeSheet(platform::ComposeServiceType type) const;
};
