/*
 * Chains asynchronous photo library calls into saves, listings and deletions. A save settles the
 * album name, tests for it with checkAlbumExist, makes it with createAlbum if missing, then enters
 * privateSave, which looks the album up, writes the item, fetches it back by URL and adds it to
 * the album. Pictures and files differ only in their input checks and in the write step handed to
 * privateSave. Finish blocks are reached through callResultBlock, which posts to the main loop.
 * The shared state is assetGroup_, guarded by lock_. The manager must be owned by a shared_ptr,
 * because pending callbacks hold it through shared_from_this.
 */
#include "album/KSCarCameraLocalAlbumManager.h"

#include <algorithm>

#include "foundation/JJLogFile.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/TextValue.h"
#include "platform/services/SharedSlot.h"

namespace {

// The first album of exactly that name (letter case counts).
std::optional<platform::PhotoAlbum> findAlbum(const std::vector<platform::PhotoAlbum>& albums, const std::string& name) {
    for (const auto& a : albums)
        if (a.name == name) return a;
    return std::nullopt;
}

}  // namespace

KSCarCameraLocalAlbumManager::KSCarCameraLocalAlbumManager() = default;

// The reference does not own the manager: after resetShared it stays valid only while a pending
// callback still holds the object, so it should not be kept across a reset.
KSCarCameraLocalAlbumManager& KSCarCameraLocalAlbumManager::shareInstance() {
    // Held by the slot for the life of the process (tests empty it between cases).
    return *platform::sharedSlot<KSCarCameraLocalAlbumManager>().get([] { return std::make_shared<KSCarCameraLocalAlbumManager>(); });
}

void KSCarCameraLocalAlbumManager::resetShared() { platform::sharedSlot<KSCarCameraLocalAlbumManager>().reset(); }

bool KSCarCameraLocalAlbumManager::hasAccessRights() {
    // The status is read on each call and not cached here, so a changed permission counts as soon
    // as the library reports it.
    auto status = platform::PhotoLibrary::shared().authorizationStatus();
    return status != platform::PhotoAuthorizationStatus::Restricted &&
           status != platform::PhotoAuthorizationStatus::Denied;
}

void KSCarCameraLocalAlbumManager::installBaseScreenHook() {
    // The hook captures nothing and calls a static method, so asking about access does not create
    // the manager. Installing again replaces the earlier check.
    DDBaseScreenHooks::shared().albumAccessCheck = [] { return hasAccessRights(); };
}

std::string KSCarCameraLocalAlbumManager::defaultAlbumName() const {
    return platform::Localization::string("system_ablum_name");
}

bool KSCarCameraLocalAlbumManager::systemVersionAtLeast8() {
    // The comparison is numeric, not textual: "10.3" becomes 10.3 and passes, while as text "10.3"
    // would sort before "8".
    return platform::TextValue::floatValue(platform::Device::systemVersion()) >= 8.0f;
}

std::optional<platform::PhotoAlbum> KSCarCameraLocalAlbumManager::assetGroup() const {
    // Lookups may write assetGroup_ on a library thread, so the copy is taken under the lock and
    // the caller's copy is unaffected by later lookups.
    std::lock_guard lock(lock_);
    return assetGroup_;
}

void KSCarCameraLocalAlbumManager::checkAlbumExist(const std::optional<std::string>& name, CheckResult checkResult) {
    if (!name || name->empty()) {
        // A missing or empty name is answered before this method returns, without asking the
        // library, and counts as "does not exist" rather than as an error.
        if (checkResult) checkResult(false, std::nullopt);
        return;
    }
    // The parameter is a reference that may be gone when the library answers, so the callback
    // carries its own copy of the name.
    std::string wanted = *name;
    platform::PhotoLibrary::shared().enumerateAlbums(
        [wanted, checkResult](std::vector<platform::PhotoAlbum> albums, std::optional<platform::Error> error) {
            if (!checkResult) return;
            if (error) {
                checkResult(false, error);
                return;
            }
            checkResult(findAlbum(albums, wanted).has_value(), std::nullopt);
        });
}

void KSCarCameraLocalAlbumManager::createAlbum(const std::string& name, CreateBlock createBlock) {
    platform::PhotoLibrary::shared().addAlbum(
        name, [self = shared_from_this(), name, createBlock](std::optional<platform::PhotoAlbum> album,
                                                             std::optional<platform::Error> error) {
            // The library's answer has three cases: an error ends the attempt, an album means
            // success, and neither of the two leads to the fallback below. An error therefore
            // never reaches createAlbumiOS8.
            if (error) {
                if (createBlock) createBlock(false, error);
                return;
            }
            if (album) {
                if (createBlock) createBlock(true, std::nullopt);
                return;
            }
            // The older interface refused: the newer one makes albums from system version 8 on.
            if (systemVersionAtLeast8())
                self->createAlbumiOS8(name, createBlock);
            else if (createBlock)
                createBlock(false, std::nullopt);
        });
}

void KSCarCameraLocalAlbumManager::createAlbumiOS8(const std::string& name, CreateBlock createBlock) {
    // createAlbum has already tested the version, but this method is public and can be called
    // directly, so it tests again. This refusal is reported at once on the calling thread, unlike
    // the posted report below.
    if (!systemVersionAtLeast8()) {
        if (createBlock) createBlock(false, std::nullopt);
        return;
    }
    platform::PhotoLibrary::shared().createAlbum(name, [createBlock](bool success, std::optional<platform::Error> error) {
        // The outcome is logged before the hand-over to the main loop, so it is recorded even when
        // no block was given.
        JJLOGF("创建相册%s", success ? "成功" : "失败");
        // The change completes on the library's queue; the save goes on from the main loop.
        platform::RunLoop::main().post([createBlock, success, error] {
            if (createBlock) createBlock(success, error);
        });
    });
}

void KSCarCameraLocalAlbumManager::getALAssetsGroupWithAlbumName(const std::optional<std::string>& name,
                                                                 LookupResult result) {
    if (!name || name->empty()) {
        if (result) result(false, std::nullopt, std::nullopt);
        return;
    }
    std::string wanted = *name;
    platform::PhotoLibrary::shared().enumerateAlbums(
        [self = shared_from_this(), wanted, result](std::vector<platform::PhotoAlbum> albums,
                                                   std::optional<platform::Error> error) {
            if (error) {
                if (result) result(false, std::nullopt, error);
                return;
            }
            auto album = findAlbum(albums, wanted);
            if (album) {
                // The guard covers only the assignment and is released before result runs.
                // std::mutex is not recursive, so a result block that calls assetGroup() would
                // deadlock if the lock were still held. A lookup that finds nothing leaves the
                // previously found album in place.
                std::lock_guard lock(self->lock_);
                self->assetGroup_ = album;
            }
            if (result) result(album.has_value(), album, std::nullopt);
        });
}

void KSCarCameraLocalAlbumManager::saveImageWithImage(std::shared_ptr<const platform::Image> image,
                                                      FinishBlock finishBlock) {
    saveImageWithImage(std::move(image), std::nullopt, std::move(finishBlock));
}

void KSCarCameraLocalAlbumManager::saveImageWithImage(std::shared_ptr<const platform::Image> image,
                                                      const std::optional<std::string>& albumName,
                                                      FinishBlock finishBlock) {
    // Checked before any album work, so a missing or empty picture never causes an album to be
    // created. The write step relies on this check when it dereferences the image.
    if (!image || image->isEmpty()) {
        callResultBlock(finishBlock, false, std::nullopt, std::nullopt);
        return;
    }
    // Only an absent name falls back to the default; an empty string is passed on as it is.
    const std::string album = albumName.value_or(defaultAlbumName());
    // Each callback of the chain captures self and copies of the arguments, which keeps the
    // manager and the picture alive after this method has returned.
    auto self = shared_from_this();
    checkAlbumExist(album, [self, image, album, finishBlock](bool exists, const std::optional<platform::Error>&) {
        if (exists) {
            self->privateSaveImageWithImage(image, album, finishBlock);
            return;
        }
        self->createAlbum(album, [self, image, album, finishBlock](bool created,
                                                                   const std::optional<platform::Error>& error) {
            if (!created) {
                callResultBlock(finishBlock, false, error, std::nullopt);
                return;
            }
            self->privateSaveImageWithImage(image, album, finishBlock);
        });
    });
}

void KSCarCameraLocalAlbumManager::privateSaveImageWithImage(std::shared_ptr<const platform::Image> image,
                                                             const std::string& albumName, FinishBlock finishBlock) {
    // Only the write step is specific to pictures; lookup, fetching back, adding to the album and
    // reporting are shared with files.
    privateSave(albumName, finishBlock, [image](platform::PhotoLibrary::AssetURLBlock written) {
        nlohmann::json metadata = {{kImageDateTimeKey, kImageDateTime}};
        platform::PhotoLibrary::shared().writeImage(*image, metadata, std::move(written));
        return true;
    });
}

void KSCarCameraLocalAlbumManager::privateSaveFileWithURL(const std::string& url, int fileType,
                                                          const std::string& albumName, FinishBlock finishBlock) {
    privateSave(albumName, finishBlock, [url, fileType](platform::PhotoLibrary::AssetURLBlock written) {
        auto& library = platform::PhotoLibrary::shared();
        // Any nonzero type goes the video way, so 1 and 7 are treated alike. Both refusals in this
        // step return false before `written` is handed over, which leaves the single report to
        // privateSave.
        if (fileType != 0) {
            if (!library.isVideoCompatible(url)) return false;
            library.writeVideo(url, std::move(written));
            return true;
        }
        auto bytes = platform::readFile(url);
        if (!bytes) return false;
        // The file's bytes go in as they were read, with no metadata, unlike a picture object,
        // which gets the date entry.
        library.writeImageData(*bytes, nullptr, std::move(written));
        return true;
    });
}

void KSCarCameraLocalAlbumManager::privateSave(const std::string& albumName, FinishBlock finishBlock,
                                               std::function<bool(platform::PhotoLibrary::AssetURLBlock)> write) {
    // The name is looked up even though the save has just checked or created the album, because
    // addAsset needs the identifier and checkAlbumExist yields only a yes or no. The lookup also
    // updates assetGroup_.
    getALAssetsGroupWithAlbumName(albumName, [write, finishBlock](bool found,
                                                                  const std::optional<platform::PhotoAlbum>& album,
                                                                  const std::optional<platform::Error>& error) {
        if (!found || !album) {
            callResultBlock(finishBlock, false, error, std::nullopt);
            return;
        }
        const std::string albumId = album->identifier;
        // This block owns the report once `write` has returned true. If `write` returns false it
        // must not have passed the block on, or the finish block would be called twice.
        auto written = [albumId, finishBlock](std::optional<std::string> url, std::optional<platform::Error> writeError) {
            if (!url) {
                callResultBlock(finishBlock, false, writeError, std::nullopt);
                return;
            }
            platform::PhotoLibrary::shared().assetForURL(
                *url, [albumId, finishBlock, writeError](std::optional<platform::PhotoAsset> asset,
                                                         std::optional<platform::Error> fetchError) {
                    // The item has been written by now but could not be fetched back, so the save
                    // reports false although the library may hold the item.
                    if (!asset) {
                        callResultBlock(finishBlock, false, fetchError, std::nullopt);
                        return;
                    }
                    // If adding fails, the report is false but still carries the asset, so the
                    // caller can tell an item outside the album from one that was never written.
                    bool added = platform::PhotoLibrary::shared().addAsset(albumId, *asset);
                    callResultBlock(finishBlock, added, writeError, asset);
                });
        };
        // Nothing written (a video the library cannot take, an unreadable file): (false, none, none).
        if (!write(written)) callResultBlock(finishBlock, false, std::nullopt, std::nullopt);
    });
}

void KSCarCameraLocalAlbumManager::saveFileWithURL(const std::optional<std::string>& url, int fileType,
                                                   FinishBlock finishBlock) {
    saveFileWithURL(url, fileType, std::nullopt, std::move(finishBlock));
}

void KSCarCameraLocalAlbumManager::saveFileWithURL(const std::optional<std::string>& url, int fileType,
                                                   const std::optional<std::string>& albumName,
                                                   FinishBlock finishBlock) {
    if (!url || url->empty()) {
        callResultBlock(finishBlock, false, std::nullopt, std::nullopt);
        return;
    }
    // A file URL or a plain path.
    std::string path = *url;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    const std::string album = albumName.value_or(defaultAlbumName());
    auto self = shared_from_this();
    checkAlbumExist(album, [self, path, fileType, album, finishBlock](bool exists, const std::optional<platform::Error>&) {
        if (exists) {
            self->privateSaveFileWithURL(path, fileType, album, finishBlock);
            return;
        }
        self->createAlbum(album, [self, path, fileType, album, finishBlock](bool created,
                                                                            const std::optional<platform::Error>& error) {
            if (!created) {
                callResultBlock(finishBlock, false, error, std::nullopt);
                return;
            }
            self->privateSaveFileWithURL(path, fileType, album, finishBlock);
        });
    });
}

void KSCarCameraLocalAlbumManager::deleteAlbumFileiOS8(const std::vector<platform::PhotoAsset>& assets,
                                                       FinishBlock finishBlock) {
    if (!systemVersionAtLeast8()) {
        callResultBlock(finishBlock, false, std::nullopt, std::nullopt);
        return;
    }
    // Items are matched by URL, so those without one are dropped. Of 3 assets with one lacking a
    // URL, 2 are looked up; if the library knows 1 of them, only that one is deleted and success
    // speaks for it alone.
    std::vector<std::string> urls;
    for (const auto& a : assets)
        if (!a.url.empty()) urls.push_back(a.url);
    if (urls.empty()) {
        callResultBlock(finishBlock, false, std::nullopt, std::nullopt);
        return;
    }
    auto& library = platform::PhotoLibrary::shared();
    auto fetched = library.fetchAssets(urls);
    if (fetched.empty()) {
        callResultBlock(finishBlock, false, std::nullopt, std::nullopt);
        return;
    }
    library.deleteAssets(fetched, [finishBlock](bool success, std::optional<platform::Error> error) {
        callResultBlock(finishBlock, success, error, std::nullopt);
    });
}

void KSCarCameraLocalAlbumManager::getAllUserAlbum(AlbumListBlock block) {
    platform::PhotoLibrary::shared().enumerateAlbums(
        [block](std::vector<platform::PhotoAlbum> albums, std::optional<platform::Error> error) {
            if (!block) return;
            // The block gets an empty list with an error, whatever albums came along with it.
            if (error) block({}, error);
            else block(std::move(albums), std::nullopt);
        });
}

void KSCarCameraLocalAlbumManager::getAllMediaDataWithAlbum(MediaListBlock block) {
    getAllMediaDataWithAlbum(std::nullopt, std::move(block));
}

void KSCarCameraLocalAlbumManager::getAllMediaDataWithAlbum(const std::optional<std::string>& albumName,
                                                            MediaListBlock block) {
    const std::string album = albumName.value_or(defaultAlbumName());
    // Listing goes through the same lookup as saving, so it also replaces the album returned by
    // assetGroup() when one is found.
    getALAssetsGroupWithAlbumName(album, [block](bool found, const std::optional<platform::PhotoAlbum>& group,
                                                 const std::optional<platform::Error>& error) {
        if (!found || !group) {
            if (block) block({}, error);
            return;
        }
        platform::PhotoLibrary::shared().enumerateAssets(
            group->identifier, [block](std::vector<platform::PhotoAsset> assets, std::optional<platform::Error> e) {
                if (!block) return;
                if (e) {
                    block({}, e);
                    return;
                }
                // Each item goes to the front: the newest (added last) comes first.
                std::reverse(assets.begin(), assets.end());
                block(std::move(assets), std::nullopt);
            });
    });
}

void KSCarCameraLocalAlbumManager::callResultBlock(const FinishBlock& finishBlock, bool success,
                                                   std::optional<platform::Error> error,
                                                   std::optional<platform::PhotoAsset> asset) {
    if (!finishBlock) return;
    // Early refusals take this route too instead of calling the block directly, so a finish block
    // can touch the screen whichever thread the outcome came from.
    platform::RunLoop::main().post(
        [finishBlock, success, error = std::move(error), asset = std::move(asset)] { finishBlock(success, error, asset); });
}
