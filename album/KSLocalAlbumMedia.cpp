/*
 * Fills the record of one album item from either of two sources, a photo library asset or the path
 * of a video file. Each setter marks the source and the kind, then derives a date text to sort by,
 * a date text to show and a duration text, the last through mediaDurationWithURL. A path that
 * can't be read as a dated name ends the work early and leaves the remaining fields as they were.
 */
#include "album/KSLocalAlbumMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/AssetImageGenerator.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"

namespace {

// An "assets-library://" address read through the library's own file of the item.
std::string readablePath(const std::string& url) {
    if (url.rfind("assets-library://", 0) != 0) return url;
    // An item the library doesn't find yields an empty path.
    auto found = platform::PhotoLibrary::shared().fetchAssets({url});
    return found.empty() ? std::string() : found.front().filePath;
}

}  // namespace

KSLocalAlbumMedia::KSLocalAlbumMedia(platform::Size imageSize) : imageSize_(imageSize) {}

void KSLocalAlbumMedia::setAlAsset(const platform::PhotoAsset& asset) {
    alAsset_ = asset;
    isAssetFile_ = true;
    const bool photo = asset.mediaType == platform::PhotoMediaType::Image;
    mediaType_ = photo ? 0 : 1;
    const std::string zone = photo ? "" : "UTC";
    compareDateString_ = platform::DateFormatter(kComparePattern, "", zone).format(asset.creationDate);
    createDateString_ =
        platform::DateFormatter(platform::Localization::string("album_date_format"), "", zone).format(asset.creationDate);
    // A photo has no duration to read: 00:00.
    videoDuration_ = photo ? mediaDurationWithURL({}, false, 0) : mediaDurationWithURL(asset.url, true, 0);
}

void KSLocalAlbumMedia::setLocalURL(const std::string& path) {
    localURL_ = path;
    isAssetFile_ = false;
    mediaType_ = 2;
    if (path.empty()) return;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return;
    const std::string name = path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return;
    compareDateString_ = name.substr(0, dot);
    // A second clip of the same second is kept as "<time> (2).MP4": its date is the time before.
    std::string stamp = compareDateString_;
    // A 23-character name ending in " (2)" has its bracket at 19, so the first 19 characters go to
    // the parser. compareDateString_ keeps the suffix, so the two clips still differ. Empty
    // brackets fail the length test.
    if (const auto open = stamp.rfind(" ("); open != std::string::npos && stamp.size() > open + 3 &&
        stamp.back() == ')' &&
        std::all_of(stamp.begin() + open + 2, stamp.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
        stamp.resize(open);
    const auto date = platform::DateFormatter(kComparePattern).parse(stamp);
    if (!date) return;
    createDateString_ = platform::DateFormatter(platform::Localization::string("album_date_format")).format(*date);
    const double seconds = platform::MediaAsset::duration(path).value_or(0);
    videoDuration_ = mediaDurationWithURL(path, false, static_cast<long long>(seconds + 0.49));
}

std::string KSLocalAlbumMedia::mediaDurationWithURL(const std::string& url, bool isNeedRead, long long wholeSeconds) const {
    long long t = wholeSeconds;
    if (isNeedRead) {
        const double seconds = platform::MediaAsset::duration(readablePath(url)).value_or(0);
        // The cast drops the fraction: 12.50 becomes 12.99 and reads 12, while 12.51 reads 13. The
        // finite test is needed because casting NaN or infinity to an integer is undefined.
        t = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds + 0.49) : 0;
    }
    if (t < 0) t = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", t / 60, t % 60);
    return text;
}
