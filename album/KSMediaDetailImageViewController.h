#pragma once
#include <optional>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/services/PhotoLibrary.h"

// One photo, full screen. Camera-bound, but it follows a lost camera or a lost camera Wi-Fi
// only when its opener asks for it (canPopWithBase) or it opens the share sheet at once; a
// library photo opened from the local album stays where it is.
class KSMediaDetailImageViewController : public DDBaseViewController {
public:
    // A photo of the phone's library. Sharing at once titles it "album_photo_sampling_share",
    // otherwise "album_image_look".
    KSMediaDetailImageViewController(std::optional<platform::PhotoAsset> asset, bool shareImageWhenViewShow);

    bool isCameraBoundScreen() const override { return true; }
    // Both go to the base only when the screen follows the camera.
    void cameraNotification(const platform::Notification& notification) override;
    void baseNetworkDidChange() override;

    bool canPopWithBase() const { return canPopWithBase_; }
    void setCanPopWithBase(bool on) { canPopWithBase_ = on; }
    bool isShowShareViewWhenShow() const { return isShowShareViewWhenShow_; }
    const std::optional<platform::PhotoAsset>& alAsset() const { return alAsset_; }

private:
    bool followsCamera() const { return canPopWithBase_ || isShowShareViewWhenShow_; }

    std::optional<platform::PhotoAsset> alAsset_;
    bool isShowShareViewWhenShow_ = false;
    bool canPopWithBase_ = false;
};
