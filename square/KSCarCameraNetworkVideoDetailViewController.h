#pragma once
#include <memory>
#include <optional>
#include <string>

#include "foundation/screens/DDBaseViewController.h"

namespace platform {
class NavigationController;
}

// Plays a square video from the maker's server.
class KSCarCameraNetworkVideoDetailViewController : public DDBaseViewController {
public:
    explicit KSCarCameraNetworkVideoDetailViewController(std::string url);

    // Creates the player for the address, titles it with the video's name, gives it the share
    // link and pushes it: what every square page does with a video.
    static std::shared_ptr<KSCarCameraNetworkVideoDetailViewController> pushOn(platform::NavigationController* nav,
                                                                              const std::optional<std::string>& url,
                                                                              const std::optional<std::string>& title,
                                                                              const std::optional<std::string>& shareUrl);

    const std::string& url() const { return url_; }
    const std::string& squareShareURL() const { return squareShareURL_; }
    void setSquareShareURL(std::string url) { squareShareURL_ = std::move(url); }

private:
    std::string url_;
    std::string squareShareURL_;
};
