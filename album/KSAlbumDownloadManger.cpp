/*
 * Runs one download through a small state machine whose callbacks are guarded by a generation
 * number. begin queues the request under a fresh number; onReport judges progress and onComplete
 * the finished file, and both return at once when their number is no longer current. silence
 * raises the number and cancels the request, and starting, pausing and destroying go through it.
 * The finished-files list sits behind lock_, while the state, the blocks and the loop-video list
 * are touched without it.
 */
#include "album/KSAlbumDownloadManger.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSFileUtil.h"
#include "platform/services/SharedSlot.h"

namespace {

std::int64_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : std::int64_t(n);
}

// Takes the size only when stoll consumes the whole text and the value is positive: "12MB" stops
// after two of four characters and gives nullopt, as do "0", an empty text and an overflowing one,
// for which stoll throws.
std::optional<std::int64_t> listedSize(const KSCarCameraVideo& v) {
    try {
        std::size_t used = 0;
        const long long n = std::stoll(v.videoSize(), &used);
        if (used == v.videoSize().size() && n > 0) return n;
    } catch (...) {
    }
    return std::nullopt;
}

bool isSuccess(long status) { return status >= 200 && status <= 299; }

}  // namespace

KSAlbumDownloadManger& KSAlbumDownloadManger::shareAlbumDownloadManager() {
    return *platform::sharedSlot<KSAlbumDownloadManger>().get([] { return std::make_shared<KSAlbumDownloadManger>(); });
}

void KSAlbumDownloadManger::resetShared() { platform::sharedSlot<KSAlbumDownloadManger>().reset(); }

KSAlbumDownloadManger::~KSAlbumDownloadManger() { silence(); }

void KSAlbumDownloadManger::startDownloadFileWithObject(Video video, ProgressBlock progress, ResultBlock success,
                                                        ResultBlock failure) {
    if (progress) progress_ = std::move(progress);
    if (success) success_ = std::move(success);
    if (failure) failure_ = std::move(failure);
    startDownloadWithObject(std::move(video));
}

void KSAlbumDownloadManger::startDownloadWithObject(Video video) {
    // Must come before downObject_ changes, as the callbacks read the record from there and a late
    // one would judge the old answer against the new record.
    silence();
    downObject_ = std::move(video);
    restartedOnce_ = false;
    if (!downObject_) {
        state_ = State::Idle;
        return;
    }
    begin(false);
}

void KSAlbumDownloadManger::begin(bool restarted) {
    // Once set, the flag survives this call, so one start discards a partial file at most once and
    // cannot loop on a size that never matches.
    restartedOnce_ = restartedOnce_ || restarted;
    reported_ = false;
    state_ = State::Running;
    const std::uint64_t generation = ++generation_;
    platform::DownloadQueue::Item item;
    item.url = downObject_->videoUrl();
    item.path = downObject_->videoSavePath();
    item.resume = true;
    current_ = queue_.enqueue(
        std::move(item),
        [this, generation](const platform::HttpResponse& r, const std::optional<platform::Error>& e) {
            onComplete(generation, r, e);
        },
        [this, generation](const platform::DownloadReport& r) { onReport(generation, r); });
}

void KSAlbumDownloadManger::silence() {
    // Raised before the cancel, so a callback the cancel itself might trigger already finds its
    // number outdated.
    ++generation_;
    if (current_) queue_.cancel(current_);
    current_ = 0;
}

void KSAlbumDownloadManger::fail() {
    // Set before the block runs: a block that starts the next download would otherwise have its
    // Running overwritten.
    state_ = State::Idle;
    if (failure_) failure_();
}

void KSAlbumDownloadManger::onReport(std::uint64_t generation, const platform::DownloadReport& report) {
    if (generation != generation_ || !isSuccess(report.status)) return;
    reported_ = true;
    const std::int64_t base = report.bodyStart;
    // A bodyStart of 1,000,000 with 4,000,000 expected makes 5,000,000; an unknown length becomes
    // -1 and so falls under the refusal limit below.
    const std::int64_t whole = report.expected < 0 ? -1 : base + report.expected;
    if (base > 0) {
        // A continued partial file must be the same camera file: its whole size is the listed one.
        const auto listed = listedSize(*downObject_);
        if (listed && whole >= 0 && whole != *listed && !restartedOnce_) {
            JJLogFile::log2fileWithLog("下载续传的文件大小不符，重新下载：" + downObject_->videoName());
            // The request is cancelled before its file is deleted, and begin then asks for a
            // resume with no partial file left to continue.
            silence();
            std::remove(downObject_->videoSavePath().c_str());
            begin(true);
            return;
        }
    }
    if (whole <= kLargestRefusedAnswer) {
        auto video = downObject_;
        // This leaves the state Paused; fail then makes it Idle, so startDownload cannot continue
        // a refused answer.
        stopDownloadWithObject(video);
        fail();
        return;
    }
    const float progress = float(report.received + base) / float(whole);
    if (progress_) progress_(progress);
    if (progress == 1.0f) {
        char line[160];
        std::snprintf(line, sizeof line, "文件下载进度：totalBytesRead-->%f, totalBytesExpectedToRead-->%f",
                      double(report.received + base), double(whole));
        JJLogFile::log2fileWithLog(line);
    }
}

void KSAlbumDownloadManger::onComplete(std::uint64_t generation, const platform::HttpResponse& response,
                                       const std::optional<platform::Error>& error) {
    if (generation != generation_) return;
    current_ = 0;
    ++generation_;  // one report per start
    if (error || !isSuccess(response.status)) {
        // The partial file stays for a later start; a non-2xx body never went into it.
        fail();
        return;
    }
    const std::string path = downObject_->videoSavePath();
    const std::int64_t size = fileSize(path);
    // Content-Length covers only this answer's body: 4,000,000 after a resume at 1,000,000
    // announces 5,000,000. A missing or unreadable header leaves this empty, and the file is then
    // refused.
    std::optional<std::int64_t> announced;
    if (auto length = response.header("Content-Length")) {
        try {
            announced = response.resumedFrom + std::stoll(*length);
        } catch (...) {
        }
    }
    // An empty body never reported progress; a short or mismatched file is no camera file.
    if (!reported_ || size <= kLargestRefusedAnswer || !announced || size != *announced) {
        std::remove(path.c_str());
        fail();
        return;
    }
    state_ = State::Finished;
    {
        // The lock ends before success_ runs, since the block may call methods that take this
        // non-recursive mutex.
        std::lock_guard lock(lock_);
        downloadedMediaArr_.push_back(downObject_);
    }
    if (success_) success_();
}

void KSAlbumDownloadManger::pauseDownload() {
    if (state_ != State::Running) return;
    silence();
    state_ = State::Paused;
}

void KSAlbumDownloadManger::startDownload() {
    if (state_ != State::Paused || !downObject_) return;
    restartedOnce_ = false;
    begin(false);
}

void KSAlbumDownloadManger::stopDownloadWithObject(const Video& video) {
    // Acts on the running download whichever record is passed, even a null one; `video` only
    // selects the file to delete.
    pauseDownload();
    if (!video) return;
    std::error_code ec;
    if (std::filesystem::exists(video->videoSavePath(), ec)) std::filesystem::remove(video->videoSavePath(), ec);
}

bool KSAlbumDownloadManger::checkMediaFileIsDownloaded(const Video& video) const {
    if (!video) return false;
    std::lock_guard lock(lock_);
    return std::any_of(downloadedMediaArr_.begin(), downloadedMediaArr_.end(),
                       [&](const Video& v) { return v && v->originalPath() == video->originalPath(); });
}

std::size_t KSAlbumDownloadManger::removeStalePartialFiles(const std::vector<Video>& listed) {
    namespace fs = std::filesystem;
    std::vector<fs::path> ours;
    if (downObject_) ours.emplace_back(downObject_->videoSavePath());
    for (const auto& v : downloadedMediaArr())
        if (v) ours.emplace_back(v->videoSavePath());
    // The smallest size the camera lists under each old-style name; 0 when one of them has none.
    std::map<std::string, std::int64_t> smallest;
    for (const auto& v : listed) {
        if (!v) continue;
        // With 90 and 60 MB listed under one name, a local 70 MB file may be the whole smaller one
        // and stays, while one of 50 MB goes. An unreadable size becomes 0, and no file is shorter
        // than that.
        const std::int64_t size = listedSize(*v).value_or(0);
        const auto [it, added] = smallest.emplace(KSCarCameraVideo::localFileName(v->videoName()), size);
        if (!added) it->second = std::min(it->second, size);
    }
    const fs::path folder = KSFileUtil::getFilePath(KSAlbumFileManger::kDownloadFolder);
    std::vector<fs::path> stale;
    std::error_code ec;
    // A folder that cannot be opened sets ec and skips the loop. Paths are only collected here, so
    // the folder does not change under the iterator.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (!it->is_regular_file(kind) || KSCarCameraVideo::isCameraPathFileName(name) ||
            std::find(ours.begin(), ours.end(), path) != ours.end())
            continue;
        const auto listedAs = smallest.find(name);
        std::error_code unread;
        const auto size = it->file_size(unread);
        if (listedAs != smallest.end() && !unread && std::int64_t(size) < listedAs->second) stale.push_back(path);
    }
    std::size_t removed = 0;
    for (const auto& path : stale) {
        std::error_code gone;
        if (!fs::remove(path, gone)) continue;
        ++removed;
        JJLogFile::log2fileWithLog("删除无法续传的旧下载文件：" + path.filename().string());
    }
    return removed;
}

void KSAlbumDownloadManger::removeDownloadedMediaInfo() {
    std::vector<Video> old;
    {
        std::lock_guard lock(lock_);
        // The records move to `old`, so any that are freed here are freed after the lock has
        // ended.
        old.swap(downloadedMediaArr_);
    }
}

void KSAlbumDownloadManger::addDownloadedMedia(Video video) {
    if (!video) return;
    std::lock_guard lock(lock_);
    downloadedMediaArr_.push_back(std::move(video));
}

std::vector<KSAlbumDownloadManger::Video> KSAlbumDownloadManger::downloadedMediaArr() const {
    std::lock_guard lock(lock_);
    return downloadedMediaArr_;
}

void KSAlbumDownloadManger::addLoopVideoDownloadItem(Video video) { loopVideoDownArr_.push_back(std::move(video)); }

void KSAlbumDownloadManger::removeLoopVideoDownloadItem(const Video& video) {
    // Compared by pointer: another record object of the same file stays, and one marked twice
    // loses both entries.
    loopVideoDownArr_.erase(std::remove(loopVideoDownArr_.begin(), loopVideoDownArr_.end(), video),
                            loopVideoDownArr_.end());
}

void KSAlbumDownloadManger::removeAllLoopVideoDownloadItem() { loopVideoDownArr_.clear(); }
