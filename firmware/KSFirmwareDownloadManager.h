#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/DownloadQueue.h"

class KSFirmwareDownloader;

// The firmware downloads' own queue, never shared with other downloads (the album's). Runs its
// downloads one at a time; reports come on the main loop. Main thread only.
class KSFirmwareDownloadManager {
public:
    static constexpr const char* kQueueName = "KSFirmwareDownloadManager_SharedInstance_Queue";

    static KSFirmwareDownloadManager& sharedInstance();
    // Tests: cancels everything and forgets the instance.
    static void resetShared();

    const char* queueName() const { return kQueueName; }
    // The queue runs one download at a time whatever is asked; kept for the callers' sake.
    void setMaxConcurrentOperationCount(int count) { maxConcurrent_ = count; }
    int maxConcurrentOperationCount() const { return maxConcurrent_; }

    // Queues a download; it starts when nothing runs before it.
    void addDownload(const std::shared_ptr<KSFirmwareDownloader>& downloader);
    // Downloads queued or running.
    std::size_t operationCount() const;
    // Stops every download; nothing more is reported for them. deleteFiles also removes their
    // partial files.
    void cancelAllDownloads(bool deleteFiles);

private:
    friend class KSFirmwareDownloader;
    struct Slot {
        platform::DownloadQueue::Id id = 0;
        std::shared_ptr<KSFirmwareDownloader> downloader;
    };
    void finished(const KSFirmwareDownloader* downloader);

    platform::DownloadQueue queue_;
    std::vector<Slot> slots_;
    std::vector<std::shared_ptr<KSFirmwareDownloader>> pendingFailures_;  // refused before any request
    int maxConcurrent_ = 1;
};
