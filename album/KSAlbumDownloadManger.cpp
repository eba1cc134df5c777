#include "album/KSAlbumDownloadManger.h"

#include "platform/services/SharedSlot.h"

namespace {

platform::SharedSlot<KSAlbumDownloadManger>& slot() {
    static platform::SharedSlot<KSAlbumDownloadManger> s;
    return s;
}

}  // namespace

KSAlbumDownloadManger& KSAlbumDownloadManger::shareAlbumDownloadManager() {
    return *slot().get([] { return std::make_shared<KSAlbumDownloadManger>(); });
}

void KSAlbumDownloadManger::resetForTesting() { slot().reset(); }

void KSAlbumDownloadManger::removeDownloadedMediaInfo() {
    std::vector<std::shared_ptr<KSCarCameraVideo>> old;
    {
        std::lock_guard lock(lock_);
        old.swap(downloadedMediaArr_);
    }
}

std::vector<std::shared_ptr<KSCarCameraVideo>> KSAlbumDownloadManger::downloadedMediaArr() const {
    std::lock_guard lock(lock_);
    return downloadedMediaArr_;
}
