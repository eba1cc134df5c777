/*
 * Runs one firmware download from start to verified record. A start empties the folder and queues
 * the transfer; its completion hands the file to a digest check on a background queue, and the
 * answer returns to the main loop, where the record is stored or the download tried again. Two
 * pieces of state hold this together: generation_ tells a current digest answer from a stale one,
 * and open_ says whether a final report is still owed.
 */
#include "firmware/KSFirmwareBackgroundDownload.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/KSAnalyticsControl.h"
#include "firmware/KSFirmwareDownloadManager.h"
#include "firmware/KSFirmwareDownloader.h"
#include "firmware/KSFirmwareStore.h"
#include "foundation/JJLogFile.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/services/SharedSlot.h"

namespace {

// The monitor's status is used only while it is monitoring; otherwise the system is asked
// directly.
platform::NetworkStatus networkStatus() {
    auto& monitor = platform::NetworkStatusMonitor::shared();
    return monitor.isMonitoring() ? monitor.status() : platform::Reachability::systemStatus();
}

}  // namespace

KSFirmwareBackgroundDownload& KSFirmwareBackgroundDownload::singletonPattern() {
    return *platform::sharedSlot<KSFirmwareBackgroundDownload>().get([] { return std::make_shared<KSFirmwareBackgroundDownload>(); });
}

void KSFirmwareBackgroundDownload::resetShared() {
    KSFirmwareDownloadManager::resetShared();
    platform::sharedSlot<KSFirmwareBackgroundDownload>().reset();
}

void KSFirmwareBackgroundDownload::checkServerFirmwareVersionAndDownload(bool start) {
    if (!start) {
        cancelDownloadFirmware();
        return;
    }
    // Emptying the folder under a running transfer would spoil it: a second start changes nothing.
    if (isDownloading()) return;
    // Cleared here and not in freshStart(), because the retry after a mismatch also passes through
    // freshStart() and must keep its count, or the limit would never be reached.
    mismatches_ = 0;
    freshStart();
}

void KSFirmwareBackgroundDownload::freshStart() {
    // Makes any digest answer still on its way stale, since the file it describes is about to be
    // deleted.
    ++generation_;
    fraction_ = 0;
    // The folder is emptied: whatever image was ready goes with it, its record too.
    KSFirmwareStore::imageDownloadBegins();
    std::error_code ec;
    std::filesystem::remove_all(KSFirmwareStore::folderPath(), ec);
    KSFirmwareStore::folderPath();
    startDownloadFirmware();
}

void KSFirmwareBackgroundDownload::download() {
    switch (networkStatus()) {
        case platform::NetworkStatus::ViaWiFi:
            freshStart();
            return;
        case platform::NetworkStatus::ViaWWAN:
            cancelDownloadFirmware();
            open_ = true;  // the cancel above is ours, not the user's: the download still owes its end
            postError();
            return;
        default:
            postError();
            return;
    }
}

void KSFirmwareBackgroundDownload::startDownloadFirmware() {
    auto& manager = KSFirmwareDownloadManager::sharedInstance();
    manager.setMaxConcurrentOperationCount(1);
    // Returns before open_ is raised or handlers are built, so a transfer already queued keeps its
    // own.
    if (manager.operationCount() > 0) return;
    open_ = true;
    KSFirmwareObject record = KSFirmwareStore::serverRecord();
    auto downloader = std::make_shared<KSFirmwareDownloader>(record.firmwareUrl().value_or(""), KSFirmwareStore::folderPath());
    downloader->setProgressHandler([this](std::int64_t, std::int64_t, double, float fraction) {
        fraction_ = fraction;
        platform::NotificationCenter::defaultCenter().post(kLoadingNotification, fraction);
    });
    downloader->setErrorHandler([this](const platform::Error& e) {
        JJLOGF("firmware download failed: %s", e.description.c_str());
        // The queue is emptied before the error is posted, so a listener that starts again at once
        // is not turned away by isDownloading().
        KSFirmwareDownloadManager::sharedInstance().cancelAllDownloads(false);
        postError();
    });
    downloader->setCompletionHandler([this](bool finished, const std::string& path) {
        if (finished) finishDownloading(path);
    });
    downloader->start();
}

void KSFirmwareBackgroundDownload::finishDownloading(const std::string& path) {
    KSFirmwareObject record = KSFirmwareStore::serverRecord();
    record.setDownloadedFileName(std::filesystem::path(path).filename().string());
    record.setSave(true);
    // The digest of a whole image is read off the main thread; a start or a cancel meanwhile
    // makes the answer stale, and it is dropped.
    const std::uint64_t generation = generation_;
    // The manager counts a transfer out before running its completion, so during the digest this
    // flag is what keeps isDownloading() true and a second start from emptying the folder under
    // the reader.
    checking_ = true;
    // A weak reference, so a digest still being read does not keep a reset instance alive.
    std::weak_ptr<KSFirmwareBackgroundDownload> weak = weak_from_this();
    platform::BackgroundQueue::global().async([weak, generation, path, record] {
        const auto digest = KSFirmwareStore::md5OfFile(path);
        platform::RunLoop::main().post([weak, generation, path, record, digest] {
            auto self = weak.lock();
            // If the check began at generation 3 and a cancel made it 4, the answer is dropped
            // here. It must leave before touching checking_, which may by then belong to a newer
            // check.
            if (!self || self->generation_ != generation) return;
            self->checking_ = false;
            self->checked(path, record, KSFirmwareStore::digestMatchesRecord(digest, record));
        });
    });
}

void KSFirmwareBackgroundDownload::checked(const std::string& path, const KSFirmwareObject& record, bool matches) {
    if (matches) {
        mismatches_ = 0;
        KSFirmwareStore::storeDownloadedRecord(record);
        KSAnalyticsControl::eventFirmeVareDownloadWithVersion(record.firmwareCode().value_or(""));
        if (!open_) return;
        // Lowered before the post, as in postError(): a listener may start a new download from the
        // notification, which raises the flag again, and clearing it afterwards would swallow that
        // download's report.
        open_ = false;
        platform::NotificationCenter::defaultCenter().post(kLoadedNotification, record.encodeWithCoder());
        return;
    }
    JJLOG("firmware download does not match its digest");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // The first mismatch makes the count 1 and goes on to download(); a second in a row makes it
    // 2, the limit, and ends with the error.
    if (++mismatches_ >= kMismatchLimit) {
        postError();
        return;
    }
    download();
}

// Raising the generation silences a digest in progress, and lowering open_ drops the owed report,
// so listeners hear nothing of a cancel.
void KSFirmwareBackgroundDownload::cancelDownloadFirmware() {
    ++generation_;
    checking_ = false;
    KSFirmwareDownloadManager::sharedInstance().cancelAllDownloads(false);
    open_ = false;
}

bool KSFirmwareBackgroundDownload::isDownloading() const {
    return checking_ || KSFirmwareDownloadManager::sharedInstance().operationCount() > 0;
}

void KSFirmwareBackgroundDownload::postError() {
    // Lets several failure paths call this freely: only the first one after a start posts.
    if (!open_) return;
    open_ = false;
    platform::NotificationCenter::defaultCenter().post(kErrorNotification);
}
