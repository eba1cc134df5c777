#pragma once
#include <cstdint>

#include "settings/KSCarCameraWebViewController.h"

namespace platform {
struct Notification;
}

// A web page made for a guide video (its creator sets the address): opening it counts as having
// opened the install guide, and on mobile data it holds the page's video back at the first
// report that the video started until the user agrees to spend the data ("app_continue");
// "app_cancel" empties the page and leaves.
class KSCarCameraInstallGuidingViewController : public KSCarCameraWebViewController {
public:
    // Posted (sender: the web view) when a video of a page has a new access-log entry, that is
    // when it starts fetching its media.
    static constexpr const char* kMediaAccessLogEntryNotification = "AVPlayerItemNewAccessLogEntryNotification";

    ~KSCarCameraInstallGuidingViewController() override;

    void viewDidLoad() override;
    void loadStateDidChange(const platform::Notification& notification);

    bool isObservingMedia() const { return observer_ != 0; }

private:
    std::uint64_t observer_ = 0;
};
