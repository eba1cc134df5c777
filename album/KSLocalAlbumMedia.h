#pragma once
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Picture.h"

// The record of one item of the local album page: an item of the app's album in the photo
// library (a photo or a video), or a video file the camera video detail kept in the app's own
// folder Documents/"videoFile". It says what the item is, where it lives, its dates (one to
// sort by, one to show) and its duration text, and caches its thumbnail. Main thread only.
//
// Dates: library photos in the device's time zone; library videos in UTC (their recorded
// creation time keeps the camera's digits); files by the name "yyyy_MM_dd HH:mm:ss.MP4" read
// and shown in the device's time zone.
class KSLocalAlbumMedia {
public:
    // The size (points) the thumbnail is shown at.
    explicit KSLocalAlbumMedia(platform::Size imageSize);

    // A library item; derives every other field.
    void setAlAsset(const platform::PhotoAsset& asset);
    // A file of the app's folder; derives every other field from its name and the file.
    void setLocalURL(const std::string& path);
    // "%02d:%02d" of a duration: read from the media (rounded at .51 of a second) when isNeedRead,
    // else the whole seconds given. Minutes are not capped (3,725 s read "62:05").
    std::string mediaDurationWithURL(const std::string& url, bool isNeedRead, long long wholeSeconds) const;

    bool isAssetFile() const { return isAssetFile_; }
    const std::string& localURL() const { return localURL_; }
    const std::optional<platform::PhotoAsset>& alAsset() const { return alAsset_; }
    const std::string& createDateString() const { return createDateString_; }
    const std::string& compareDateString() const { return compareDateString_; }
    const platform::PicturePtr& thumbImage() const { return thumbImage_; }
    void setThumbImage(platform::PicturePtr image) { thumbImage_ = std::move(image); }
    // 0 library photo, 1 library video, 2 video file of the app's folder.
    unsigned mediaType() const { return mediaType_; }
    const std::string& videoDuration() const { return videoDuration_; }
    platform::Size imageSize() const { return imageSize_; }

    static constexpr const char* kComparePattern = "yyyy_MM_dd HH:mm:ss";
    // Posted when a video in the app's folder was added or removed (the local page reads it again).
    static constexpr const char* kSandBoxFileChangeNotification = "sendBoxFileChangeNotification";

private:
    bool isAssetFile_ = false;
    std::string localURL_;
    std::optional<platform::PhotoAsset> alAsset_;
    std::string createDateString_;
    std::string compareDateString_;
    platform::PicturePtr thumbImage_;
    unsigned mediaType_ = 0;
    std::string videoDuration_;
    platform::Size imageSize_;
};
