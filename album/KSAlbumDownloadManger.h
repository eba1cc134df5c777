#pragma once
#include <memory>
#include <mutex>
#include <vector>

class KSCarCameraVideo;

// The album's process-wide downloader of camera files. Besides its download queue it keeps
// the list of the camera files downloaded in this run, which the album asks whether a file
// was already fetched; the app empties that list on every reachability change, since a file
// fetched over an earlier network may no longer be the camera's.
class KSAlbumDownloadManger {
public:
    // Made once, whatever the thread, with an empty queue and an empty list.
    static KSAlbumDownloadManger& shareAlbumDownloadManager();
    // Tests: the next use makes a new manager.
    static void resetForTesting();

    // Empties the list of files downloaded in this run; the queue and a running download stay.
    void removeDownloadedMediaInfo();

    // The records whose download finished in this run.
    std::vector<std::shared_ptr<KSCarCameraVideo>> downloadedMediaArr() const;

    KSAlbumDownloadManger() = default;

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<KSCarCameraVideo>> downloadedMediaArr_;
};
