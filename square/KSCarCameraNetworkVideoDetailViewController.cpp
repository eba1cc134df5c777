#include "square/KSCarCameraNetworkVideoDetailViewController.h"

#include "platform/ui/NavigationController.h"

KSCarCameraNetworkVideoDetailViewController::KSCarCameraNetworkVideoDetailViewController(std::string url)
    : url_(std::move(url)) {
    setHidesBottomBarWhenPushed(true);
}

std::shared_ptr<KSCarCameraNetworkVideoDetailViewController> KSCarCameraNetworkVideoDetailViewController::pushOn(
    platform::NavigationController* nav, const std::optional<std::string>& url, const std::optional<std::string>& title,
    const std::optional<std::string>& shareUrl) {
    auto player = std::make_shared<KSCarCameraNetworkVideoDetailViewController>(url.value_or(""));
    player->setTitle(title.value_or(""));
    player->setSquareShareURL(shareUrl.value_or(""));
    if (nav) nav->pushViewController(player, true);
    return player;
}
