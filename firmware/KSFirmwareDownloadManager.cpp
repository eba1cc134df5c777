/*
 * Keeps the list of firmware downloads beside the platform queue that carries them out. A download
 * that prepares well gets a slot, which is removed before its outcome is handed over; one that is
 * refused never enters the queue and fails on a later turn of the main loop. Cancelling marks the
 * downloaders as well as stopping the queue, so failures already posted stay silent.
 */
#include "firmware/KSFirmwareDownloadManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "firmware/KSFirmwareDownloader.h"
#include "platform/RunLoop.h"
#include "platform/services/SharedSlot.h"

KSFirmwareDownloadManager& KSFirmwareDownloadManager::sharedInstance() {
    return *platform::sharedSlot<KSFirmwareDownloadManager>().get(
        [] { return std::make_shared<KSFirmwareDownloadManager>(); },
        [](KSFirmwareDownloadManager& old) { old.cancelAllDownloads(false); });
}

void KSFirmwareDownloadManager::resetShared() { platform::sharedSlot<KSFirmwareDownloadManager>().reset(); }

void KSFirmwareDownloadManager::addDownload(const std::shared_ptr<KSFirmwareDownloader>& downloader) {
    platform::DownloadQueue::Item item;
    if (auto error = downloader->prepare(item)) {
        // Reported on the main loop like every other outcome, unless cancelled before.
        std::weak_ptr<KSFirmwareDownloader> weak = downloader;
        platform::RunLoop::main().post([weak, e = *error] {
            if (auto d = weak.lock(); d && !d->cancelled_) d->fail(e);
        });
        // The posted closure holds only a weak reference, so this list keeps the refused
        // downloader alive until its failure is delivered. It has no slot and does not count in
        // operationCount().
        pendingFailures_.push_back(downloader);
        return;
    }
    downloader->started_ = std::chrono::steady_clock::now();
    // Shared because the report handler needs the id to cancel, yet is built before enqueue()
    // returns it; the value is filled in afterwards.
    auto id = std::make_shared<platform::DownloadQueue::Id>(0);
    auto completion = [this, downloader](const platform::HttpResponse& response,
                                         const std::optional<platform::Error>& error) {
        // Counted out before its completion runs, so a new start from there is not refused.
        finished(downloader.get());
        downloader->complete(response, error);
    };
    auto report = [this, downloader, id](const platform::DownloadReport& r) {
        if (downloader->report(r)) return;
        // Not enough room for the announced body: stop it and say so.
        queue_.cancel(*id);
        // Removed before fail() runs, so an error handler that starts another download finds the
        // slot free.
        finished(downloader.get());
        downloader->fail({KSFirmwareDownloader::kErrorDomain, KSFirmwareDownloader::NoSpace,
                          "not enough free space for the firmware image"});
    };
    *id = queue_.enqueue(std::move(item), std::move(completion), std::move(report));
    // Relies on reports arriving later on the main loop: a completion run inside enqueue() would
    // find no slot to remove, and this one would stay counted.
    slots_.push_back({*id, downloader});
}

std::size_t KSFirmwareDownloadManager::operationCount() const { return slots_.size(); }

void KSFirmwareDownloadManager::cancelAllDownloads(bool deleteFiles) {
    queue_.cancelAll();
    auto slots = std::move(slots_);
    slots_.clear();
    // The posted failure checks this flag, which matters when someone else still holds the
    // downloader and the weak reference can be locked.
    for (auto& d : pendingFailures_) d->cancelled_ = true;
    pendingFailures_.clear();
    for (auto& s : slots) {
        s.downloader->cancelled_ = true;
        if (deleteFiles && !s.downloader->filePath().empty()) {
            std::error_code ec;
            std::filesystem::remove(s.downloader->filePath(), ec);
        }
    }
}

void KSFirmwareDownloadManager::finished(const KSFirmwareDownloader* downloader) {
    // Erasing the slot does not destroy the downloader in mid-completion, as the queue's handlers
    // hold their own references.
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                                [&](const Slot& s) { return s.downloader.get() == downloader; }),
                 slots_.end());
}
