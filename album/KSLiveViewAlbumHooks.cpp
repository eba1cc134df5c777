/*
 * Assigns two callables to the live view's shared hooks object, and each one reaches an album
 * class only when it is called.
 */
#include "album/KSLiveViewAlbumHooks.h"

#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSMediaDetailImageViewController.h"
#include "app/live/KSCarCameraViewHooks.h"

void KSLiveViewAlbumHooks::install() {
    auto& hooks = KSCarCameraViewHooks::shared();
    hooks.makeImageDetailScreen = [](const std::optional<platform::PhotoAsset>& asset) {
        // With false the photo screen opens without raising its share sheet at once.
        auto screen = std::make_shared<KSMediaDetailImageViewController>(asset, false);
        screen->setCanPopWithBase(true);
        return std::static_pointer_cast<platform::ViewController>(screen);
    };
    hooks.saveImage = [](std::shared_ptr<const platform::Image> image, KSCarCameraViewHooks::SaveFinish finish) {
        KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(std::move(image), std::move(finish));
    };
}
