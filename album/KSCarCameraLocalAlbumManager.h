#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/services/PhotoLibrary.h"

// The app's one gateway to the phone's photo library. It keeps one album of the library as
// the app's own, named by the localized "system_ablum_name", finds it or creates it, and saves
// pictures, image files and videos into it; it lists albums and the app album's items and
// deletes items.
//
// Every save reports exactly once, on the main loop, to the finish block given with that save
// (two saves running at once each hear their own outcome).
class KSCarCameraLocalAlbumManager : public std::enable_shared_from_this<KSCarCameraLocalAlbumManager> {
public:
    // (success, error, the written item)
    using FinishBlock =
        std::function<void(bool, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>&)>;
    using CheckResult = std::function<void(bool exists, const std::optional<platform::Error>&)>;
    using CreateBlock = std::function<void(bool created, const std::optional<platform::Error>&)>;
    using LookupResult = std::function<void(bool found, const std::optional<platform::PhotoAlbum>&,
                                            const std::optional<platform::Error>&)>;
    using AlbumListBlock = std::function<void(std::vector<platform::PhotoAlbum>, const std::optional<platform::Error>&)>;
    using MediaListBlock = std::function<void(std::vector<platform::PhotoAsset>, const std::optional<platform::Error>&)>;

    // The metadata written with every saved picture (kept as the phone's album expects it).
    static constexpr const char* kImageDateTimeKey = "DateTime";
    static constexpr const char* kImageDateTime = "2011_11_11 11:11:11";

    static KSCarCameraLocalAlbumManager& shareInstance();
    // Tests: the next use makes a new manager.
    static void resetShared();
    // false only when the library's authorisation is restricted or denied; not asked yet counts as true.
    static bool hasAccessRights();
    // Lets the base screens ask hasAccessRights (the app calls it at start-up).
    static void installBaseScreenHook();

    // The localized "system_ablum_name".
    std::string defaultAlbumName() const;

    // Writes the picture into the library and adds it to the app's album, which is made when
    // missing. A missing picture reports (false, none, none).
    void saveImageWithImage(std::shared_ptr<const platform::Image> image, FinishBlock finishBlock);
    // The same into a named album (none: the app's album).
    void saveImageWithImage(std::shared_ptr<const platform::Image> image, const std::optional<std::string>& albumName,
                            FinishBlock finishBlock);

    // Saves a file (a path or "file://" URL): type 0 an image file, any other a video, which
    // the library takes only when it can read it (else false, none, none; the caller then keeps
    // the file in the app's own folder). No URL or an unreadable file reports (false, none, none).
    void saveFileWithURL(const std::optional<std::string>& url, int fileType, FinishBlock finishBlock);
    void saveFileWithURL(const std::optional<std::string>& url, int fileType, const std::optional<std::string>& albumName,
                         FinishBlock finishBlock);
    // Deletes library items (the library asks the user first); below system version 8, with
    // no URLs or with none the library knows: (false, none, none). One report, on the main loop.
    void deleteAlbumFileiOS8(const std::vector<platform::PhotoAsset>& assets, FinishBlock finishBlock);
    // The library's albums, on the main loop.
    void getAllUserAlbum(AlbumListBlock block);
    // The items of the app's album (or a named one), newest first, on the main loop; an album
    // that does not exist gives an empty list and the lookup's error (none).
    void getAllMediaDataWithAlbum(MediaListBlock block);
    void getAllMediaDataWithAlbum(const std::optional<std::string>& albumName, MediaListBlock block);
    // Nothing to refresh: the library is read afresh on every listing.
    void updateMediaData() {}

    // Steps of a save, also usable on their own. Their blocks may run on the library's threads.
    void checkAlbumExist(const std::optional<std::string>& name, CheckResult checkResult);
    void createAlbum(const std::string& name, CreateBlock createBlock);
    void createAlbumiOS8(const std::string& name, CreateBlock createBlock);
    void getALAssetsGroupWithAlbumName(const std::optional<std::string>& name, LookupResult result);

    // The album found by the latest successful lookup.
    std::optional<platform::PhotoAlbum> assetGroup() const;

    KSCarCameraLocalAlbumManager();

private:
    void privateSaveImageWithImage(std::shared_ptr<const platform::Image> image, const std::string& albumName,
                                   FinishBlock finishBlock);
    void privateSaveFileWithURL(const std::string& path, int fileType, const std::string& albumName,
                                FinishBlock finishBlock);
    // Looks the album up, then lets `write` write the item (false: nothing was written) and adds
    // what was written to the album.
    void privateSave(const std::string& albumName, FinishBlock finishBlock,
                     std::function<bool(platform::PhotoLibrary::AssetURLBlock)> write);
    // Hands the report to the main loop.
    static void callResultBlock(const FinishBlock& finishBlock, bool success, std::optional<platform::Error> error,
                                std::optional<platform::PhotoAsset> asset);
    static bool systemVersionAtLeast8();

    mutable std::mutex lock_;
    std::optional<platform::PhotoAlbum> assetGroup_;
};
