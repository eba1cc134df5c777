#include "album/KSMediaDetailImageViewController.h"

#include "platform/Bundle.h"

KSMediaDetailImageViewController::KSMediaDetailImageViewController(std::optional<platform::PhotoAsset> asset,
                                                                   bool shareImageWhenViewShow)
    : alAsset_(std::move(asset)), isShowShareViewWhenShow_(shareImageWhenViewShow) {
    setTitle(platform::Localization::string(shareImageWhenViewShow ? "album_photo_sampling_share" : "album_image_look"));
    setHidesBottomBarWhenPushed(true);
}

void KSMediaDetailImageViewController::cameraNotification(const platform::Notification& notification) {
    if (followsCamera()) DDBaseViewController::cameraNotification(notification);
}

void KSMediaDetailImageViewController::baseNetworkDidChange() {
    if (followsCamera()) DDBaseViewController::baseNetworkDidChange();
}
