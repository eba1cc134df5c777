/*
 * Takes a camera file from download to its final place on the phone. A video save gets a ticket in
 * live_, and the downloader's and library's callbacks look it up there before they report, so
 * erasing the number is enough to silence them. After the download the video goes to the photo
 * library, and to the app's folder if the library cannot take it or fails. The ticket is erased
 * before the outcome is reported, which keeps the report to one and lets the callback start
 * another save. Photos skip the tickets and pass straight through the downloader and the library.
 */
#include "album/KSAlbumSaveService.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSLocalAlbumMedia.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSSystemInfoUtil.h"
#include "platform/Home.h"
#include "platform/NotificationCenter.h"
#include "platform/services/PhotoLibrary.h"

namespace fs = std::filesystem;

namespace {

// Holds the replaceable free-space function; while it is empty, hasRoomFor asks the system
// instead.
KSAlbumSaveService::FreeSpaceSource& freeSpaceSource() {
    static KSAlbumSaveService::FreeSpaceSource source;
    return source;
}

KSAlbumDownloadManger& downloads() { return KSAlbumDownloadManger::shareAlbumDownloadManager(); }

}  // namespace

KSAlbumSaveService& KSAlbumSaveService::shared() {
    static KSAlbumSaveService service;
    return service;
}

void KSAlbumSaveService::setFreeSpaceSourceForTesting(FreeSpaceSource source) {
    freeSpaceSource() = std::move(source);
}

std::int64_t KSAlbumSaveService::fileByteCount(const KSCarCameraVideo& video) {
    const std::string& text = video.videoSize();
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll leaves end at the start when it finds no digits, which gives 0. Text after the
    // number is ignored, so "1024 B" counts as 1024.
    return end == text.c_str() ? 0 : static_cast<std::int64_t>(v);
}

bool KSAlbumSaveService::hasRoomFor(const KSCarCameraVideo& video) const {
    const auto free = freeSpaceSource() ? freeSpaceSource()() : KSSystemInfoUtil::freeDiskSpaceNotString();
    const std::int64_t size = fileByteCount(video);
    // Refuses only when both numbers are known and the free space is smaller: 100 free for a file
    // of 100 passes, 99 does not. Testing size > 0 first also keeps a negative size from turning
    // into a huge unsigned number in the cast.
    return !(free && size > 0 && *free < static_cast<std::uint64_t>(size));
}

bool KSAlbumSaveService::wasSavedBefore(const Video& video) const {
    return video && downloads().checkMediaFileIsDownloaded(video);
}

// ---- Tickets

void KSAlbumSaveService::forget(Ticket ticket) { live_.erase(ticket); }

void KSAlbumSaveService::stop(Ticket ticket, const Video& video) {
    // The ticket goes first, so a callback set off by stopping the transfer finds it dead and
    // reports nothing.
    forget(ticket);
    if (video) downloads().stopDownloadWithObject(video);
}

void KSAlbumSaveService::abandon(Ticket ticket, const Video& video) {
    forget(ticket);
    // Compares the record pointers, not names: another record object for the same camera file does
    // not count as this one.
    if (video && downloads().downObject() == video) downloads().stopDownloadWithObject(video);
}

void KSAlbumSaveService::pause() { downloads().pauseDownload(); }
void KSAlbumSaveService::resume() { downloads().startDownload(); }

// ---- Videos

KSAlbumSaveService::Ticket KSAlbumSaveService::save(Video video, Progress progress, Done done,
                                                    std::function<void()> keeping) {
    if (!video) return 0;
    // Counting up before use makes the first ticket 1, which leaves 0 free to mean "no save".
    const Ticket ticket = ++lastTicket_;
    // Live before the download starts, so a callback that comes during the start call is not
    // dropped.
    live_.insert(ticket);
    downloads().startDownloadFileWithObject(
        video,
        [this, ticket, progress](float p) {
            if (isLive(ticket) && progress) progress(p);
        },
        [this, ticket, video, done, keeping] {
            if (!isLive(ticket)) return;
            if (keeping) keeping();
            // Checked again because keeping is the caller's code and may have forgotten the
            // ticket, in which case the file must not be kept.
            if (isLive(ticket)) keepVideo(ticket, video, done);
        },
        [this, ticket, done] {
            if (!isLive(ticket)) return;
            forget(ticket);
            if (done) done({Outcome::DownloadFailed, {}});
        });
    return ticket;
}

void KSAlbumSaveService::keepVideo(Ticket ticket, const Video& video, const Done& done) {
    const std::string path = video->videoSavePath();
    // Opened only to log the size; a file that does not open is logged and still goes on to the
    // checks below. The mode "r+b" does not truncate the file.
    if (std::FILE* f = std::fopen(path.c_str(), "r+b")) {
        std::fseek(f, 0, SEEK_END);
        const long long end = std::ftell(f);
        std::fclose(f);
        JJLOGF("下载文件路径：%s \n下载文件大小：%lld", path.c_str(), end);
    } else {
        JJLOGF("下载文件无法打开：%s", path.c_str());
    }
    if (!platform::PhotoLibrary::shared().isVideoCompatible(path)) {
        JJLOG("===>iPhone不支持该视频文件保存到系统相册，转到沙盒去保存");
        // From here nothing looks at the ticket: the move into the app's folder runs straight
        // through to its report.
        forget(ticket);
        keepInAppFolder(video, done);
        return;
    }
    KSCarCameraLocalAlbumManager::shareInstance().saveFileWithURL(
        "file://" + path, 1,
        [this, ticket, video, path, done](bool ok, const std::optional<platform::Error>& error,
                                          const std::optional<platform::PhotoAsset>&) {
            if (!isLive(ticket)) {
                // Forgotten while the library wrote: its copy goes all the same.
                std::remove(path.c_str());
                return;
            }
            forget(ticket);
            // Success needs both the flag and the absence of an error; any other combination falls
            // through to the app's folder.
            if (ok && !error) {
                JJLOG("保存视频到系统相册功");
                if (done) done({Outcome::SavedToLibrary, {}});
                return;
            }
            const std::string text = "===>保存视频文件到系统相册失败，转到沙盒去保存";
            if (error)
                JJLOGF("%s 失败原因:%s", text.c_str(), error->description.c_str());
            else
                JJLOG(text);
            keepInAppFolder(video, done);
        });
}

void KSAlbumSaveService::keepInAppFolder(const Video& video, const Done& done) {
    const fs::path folder = fs::path(platform::Home::documents()) / kVideoFolder;
    // A file of the same name (another clip of the same second) is kept beside, never replaced.
    const auto target = keepInFolder(video->videoSavePath(), folder.string(), sandBoxFileName(*video));
    if (!target) {
        JJLOG("===>视频文件保存到沙盒失败");
        if (done) done({Outcome::NotKept, {}});
        return;
    }
    JJLOG("视频文件成功保存到沙盒:");
    JJLOG(*target);
    // Posted before done runs, and only after the file is in place under its final name, so an
    // observer that reads the folder can find it.
    platform::NotificationCenter::defaultCenter().post(KSLocalAlbumMedia::kSandBoxFileChangeNotification);
    if (done) done({Outcome::SavedToAppFolder, *target});
}

// ---- Photos

void KSAlbumSaveService::downloadPicture(Video video, Progress progress, PictureDone done) {
    // Without a record neither callback is ever called.
    if (!video) return;
    downloads().startDownloadFileWithObject(
        video, [progress](float p) { if (progress) progress(p); },
        [video, done] {
            auto image = platform::Image::decodeFile(video->videoSavePath());
            if (!image) {
                JJLogFile::log2fileWithLog("下载的图片无法读取：" + video->videoName());
                if (done) done(nullptr, true);
                return;
            }
            if (done) done(platform::Picture::make(std::move(*image)), true);
        },
        [done] {
            if (done) done(nullptr, false);
        });
}

void KSAlbumSaveService::saveImage(Video video, platform::PicturePtr image, LibraryReport report) {
    // A missing picture is still passed on, as a null bitmap, so the answer comes from the album
    // manager and not from here.
    auto bitmap = image ? std::make_shared<const platform::Image>(image->bitmap()) : nullptr;
    KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
        std::move(bitmap), [video, report](bool success, const std::optional<platform::Error>& error,
                                           const std::optional<platform::PhotoAsset>& asset) {
            if (success) {
                JJLogFile::log2fileWithLog("保存图片到系统相册成功");
                // A second save of this file asks first.
                if (video) downloads().addDownloadedMedia(video);
            } else {
                const std::string line = "===>保存图片到系统相册失败";
                JJLogFile::log2fileWithLog(error ? line + " 失败原因:" + error->description : line);
            }
            if (report) report(success, error, asset);
        });
}

// ---- The app's folder

std::string KSAlbumSaveService::sandBoxFileName(const KSCarCameraVideo& video) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    const std::string& time = video.videoTime();
    // The trailing %c catches leftover text: "2024/03/05 07:08:09" fills six fields and becomes
    // "2024_03_05 07:08:09.MP4", while the same time followed by "Z" fills seven and falls back to
    // the file name. A second of 60 is accepted, as in a leap second.
    if (std::sscanf(time.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) == 6 && y >= 1 &&
        mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 61) {
        char name[64];
        std::snprintf(name, sizeof name, "%04d_%02d_%02d %02d:%02d:%02d.MP4", y, mo, d, h, mi, s);
        return name;
    }
    std::string name = KSCarCameraVideo::localFileName(video.videoName());
    // The size test must come first, since size() - 4 would wrap around on a shorter name. The
    // comparison is case-sensitive: "a.mp4" becomes "a.mp4.MP4".
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".MP4") != 0) name += ".MP4";
    return name;
}

std::optional<std::string> KSAlbumSaveService::keepInFolder(const std::string& source,
                                                                    const std::string& folder,
                                                                    const std::string& name) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Decides instead of the create call's error code, so a folder that already exists is fine and
    // a plain file of that name is not.
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    const fs::path named(name);
    const std::string stem = named.stem().string(), extension = named.extension().string();
    fs::path target;
    constexpr int kMostCopies = 999;
    for (int n = 1; n <= kMostCopies && target.empty(); ++n) {
        // For "a.MP4" the candidates are "a.MP4", "a (2).MP4" and so on up to "a (999).MP4"; if
        // all are taken, nothing is moved.
        fs::path candidate = fs::path(folder) / (n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension);
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        if (!fs::exists(fs::symlink_status(candidate, ec))) target = candidate;
    }
    if (target.empty()) return std::nullopt;
    // A rename can replace an existing file, which is why a free name is looked for first.
    fs::rename(source, target, ec);
    if (!ec) return target.string();
    // Another file system: a whole copy under a temporary name on the folder's own file system
    // (one name, so a copy cut short is replaced by the next), then one rename into place.
    const fs::path dir = fs::path(folder).lexically_normal();
    // For "/docs/videoFile" this is "/docs/.videoFile.partial". The folder must come without a
    // trailing slash, or filename() is empty and the partial file lands inside the folder.
    const fs::path partial = dir.parent_path() / ("." + dir.filename().string() + ".partial");
    ec.clear();
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        // A separate error code, as removing a partial file that was never created does not matter
        // here.
        std::error_code ignored;
        fs::remove(partial, ignored);
        return std::nullopt;
    }
    // The source goes only after the copy has its final name; if removing it fails, the video
    // still counts as kept.
    fs::remove(source, ec);
    return target.string();
}
