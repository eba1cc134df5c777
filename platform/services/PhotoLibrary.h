#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Data.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Locale.h"

namespace platform {

enum class PhotoAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
enum class PhotoMediaType { Unknown = 0, Image = 1, Video = 2 };

// One item of the library, as a value: what the phone's asset record tells about it.
struct PhotoAsset {
    std::string localIdentifier;  // "<UUID>/L0/001"
    std::string url;              // "assets-library://asset/asset.JPG?id=<UUID>&ext=JPG"
    std::string fileName;         // its default representation's file name, "IMG_0001.JPG"
    std::string filePath;         // where its bytes are kept
    PhotoMediaType mediaType = PhotoMediaType::Unknown;
    SystemTime creationDate{};
    double duration = 0;          // seconds; videos only
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::int64_t size = 0;        // bytes
    nlohmann::json metadata;      // what the writer gave with an image (null when none)

    bool operator==(const PhotoAsset& o) const { return localIdentifier == o.localIdentifier; }
};

// One album of the library (an album group).
struct PhotoAlbum {
    std::string identifier;  // "<UUID>"
    std::string name;
    std::string url;         // "assets-library://group/?id=<UUID>"
    std::size_t count = 0;   // items in it when it was read

    bool operator==(const PhotoAlbum& o) const { return identifier == o.identifier; }
};

// Stand-in for the phone's photo library: albums and assets in a folder of the app's home
// (<home>/Media/PhotoLibrary) with a SQLite index, so they outlive the process as the phone's do.
//
// It offers the two interfaces the app uses. The older one (albums, writing, reading, listing)
// calls back on the main run loop. The newer one (album creation by title, deletion, the
// authorisation request) completes on the library's own queue, as the phone's does; callers hop
// to the main loop themselves. Every request is recorded in the journal under "photo-library",
// and every change posts kChangedNotification on the main loop.
//
// Access follows the authorisation state: the first request while it is not determined asks the
// user (the answer is settable for tests, "allow" by default); restricted or denied requests fail
// with the library's access errors. A deletion asks the user first, as the phone does, with a
// system question in the phone's language (SystemPrompt: an alert in the app's window, its texts
// the "ui_library_*" localized strings); where no presenter is installed
// the settable deletion answer stands in for the user.
class PhotoLibrary {
public:
    static constexpr const char* kChangedNotification = "ALAssetsLibraryChangedNotification";
    static constexpr const char* kErrorDomain = "ALAssetsLibraryErrorDomain";
    static constexpr const char* kPhotosErrorDomain = "PHPhotosErrorDomain";
    static constexpr int kErrorWriteFailed = -3300;
    static constexpr int kErrorWriteBusy = -3301;
    static constexpr int kErrorWriteInvalidData = -3302;
    static constexpr int kErrorAssetNotFound = -3304;  // also: no such album
    static constexpr int kErrorAccessUserDenied = -3311;
    static constexpr int kErrorAccessGloballyDenied = -3312;
    static constexpr int kErrorUserCancelled = 3072;

    using AlbumsBlock = std::function<void(std::vector<PhotoAlbum>, std::optional<Error>)>;
    using AlbumBlock = std::function<void(std::optional<PhotoAlbum>, std::optional<Error>)>;
    using AssetURLBlock = std::function<void(std::optional<std::string> assetURL, std::optional<Error>)>;
    using AssetBlock = std::function<void(std::optional<PhotoAsset>, std::optional<Error>)>;
    using AssetsBlock = std::function<void(std::vector<PhotoAsset>, std::optional<Error>)>;
    using ChangeBlock = std::function<void(bool success, std::optional<Error>)>;
    using VideoFrameProvider = std::function<std::optional<Image>(const std::string& path)>;

    // The library of the current app home, made on first use.
    static PhotoLibrary& shared();
    // Tests: drop the shared library (its queue finishes first); the next shared() opens the home's again.
    static void resetShared();

    explicit PhotoLibrary(const std::string& folder);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::string& folder() const;

    // Authorisation. The status survives launches, as the phone keeps it.
    PhotoAuthorizationStatus authorizationStatus() const;
    void setAuthorizationStatus(PhotoAuthorizationStatus status);           // tests, settings
    void setAuthorizationAnswer(PhotoAuthorizationStatus answer);           // what the user answers when asked
    // Asks the user when not determined; completes on the library's queue with the status.
    void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> completion);

    // --- Older interface: completions on the main run loop. ---
    // The user's albums, in the order they were made.
    void enumerateAlbums(AlbumsBlock completion);
    // A new album; no album (and no error) when one of that name exists or when this interface
    // refuses to make albums (settable, as phones from system version 9 on do).
    void addAlbum(const std::string& name, AlbumBlock completion);
    // Writes a picture (as JPEG) or image bytes (JPEG or PNG) with optional metadata; answers the item's URL.
    void writeImage(const Image& image, const nlohmann::json& metadata, AssetURLBlock completion);
    void writeImageData(const Data& bytes, const nlohmann::json& metadata, AssetURLBlock completion);
    // Whether a video file can go into the library: an MP4 or QuickTime file it can read.
    bool isVideoCompatible(const std::string& path) const;
    void writeVideo(const std::string& path, AssetURLBlock completion);
    void assetForURL(const std::string& url, AssetBlock completion);
    // Adds an item to an album; false when the album or the item is gone. Synchronous, as the phone's.
    bool addAsset(const std::string& albumIdentifier, const PhotoAsset& asset);
    // An album's items in the order they were added.
    void enumerateAssets(const std::string& albumIdentifier, AssetsBlock completion);

    // --- Newer interface: completions on the library's queue. ---
    void createAlbum(const std::string& title, ChangeBlock completion);
    // The items with those URLs, in the order of the URLs; unknown URLs are skipped.
    std::vector<PhotoAsset> fetchAssets(const std::vector<std::string>& urls) const;
    // Asks the user to confirm ("Delete" or "Don't Allow"), then deletes the items and their files;
    // a refusal completes with kErrorUserCancelled. An answer that comes after the library is
    // gone is dropped, with its completion.
    void deleteAssets(const std::vector<PhotoAsset>& assets, ChangeBlock completion);

    // --- Content (synchronous). ---
    std::optional<Image> fullResolutionImage(const PhotoAsset& asset) const;
    // A square thumbnail of the given side in pixels, filled from the picture's middle.
    std::optional<Image> thumbnail(const PhotoAsset& asset, int side = 150) const;
    // The picture scaled to fit within a size in pixels (videos: a frame from the provider).
    std::optional<Image> image(const PhotoAsset& asset, Size targetPixels) const;
    // Frames of videos come from this provider when one is set, else from the installed image
    // generator (the media engine's), else they are a plain grey frame.
    void setVideoFrameProvider(VideoFrameProvider provider);

    // --- Tests: the library's own outcomes. ---
    void setRefusesAlbumCreationInOlderInterface(bool refuses);
    // The answer to a deletion when no system question can be shown ("allow" by default).
    void setDeletionAnswer(bool confirm);
    // The next write fails with this error (once).
    void failNextWrite(Error error);
    // Waits until the library's queue has run what was asked so far.
    void waitIdle();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
