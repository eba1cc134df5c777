#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/services/PhotoLibrary.h"

// The app's one gateway to the phone's photo library. It keeps one album of the library as
// the app's own, named by the localized "system_ablum_name", finds it or creates it, and saves
// pictures into it.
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

    // The metadata written with every saved picture (kept as the phone's album expects it).
    static constexpr const char* kImageDateTimeKey = "DateTime";
    static constexpr const char* kImageDateTime = "2011_11_11 11:11:11";

    static KSCarCameraLocalAlbumManager& shareInstance();
    // Tests: the next use makes a new manager.
    static void resetForTesting();
    // NO only when the library's authorisation is restricted or denied; not asked yet counts as YES.
    static bool hasAccessRights();
    // Lets the base screens ask hasAccessRights (the app calls it at start-up).
    static void installBaseScreenHook();

    // The localized "system_ablum_name".
    std::string defaultAlbumName() const;

    // Writes the picture into the library and adds it to the app's album, which is made when
    // missing. A missing picture reports (NO, none, none).
    void saveImageWithImage(std::shared_ptr<const platform::Image> image, FinishBlock finishBlock);
    // The same into a named album (none: the app's album).
    void saveImageWithImage(std::shared_ptr<const platform::Image> image, const std::optional<std::string>& albumName,
                            FinishBlock finishBlock);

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
    // Hands the report to the main loop.
    static void callResultBlock(const FinishBlock& finishBlock, bool success, std::optional<platform::Error> error,
                                std::optional<platform::PhotoAsset> asset);
    static bool systemVersionAtLeast8();

    mutable std::mutex lock_;
    std::optional<platform::PhotoAlbum> assetGroup_;
};
