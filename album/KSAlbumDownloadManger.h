#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/DownloadQueue.h"

class KSCarCameraVideo;

// Copies one camera file at a time into the record's local file (videoSavePath). A paused or
// broken download leaves its partial file, and the next start of the record continues it with
// a Range request. Besides, it keeps the list of files downloaded in this run (the app empties
// it on every reachability change) and the trip page's list of marked loop videos.
//
// Main thread only, except removeDownloadedMediaInfo and downloadedMediaArr (thread-safe).
//
// Each start reports once: success, or failure (transport failure, a status other than 2xx,
// an answer too small to be a camera file, a file whose size is not the announced one). A new
// start, a pause and a stop silence the download before them: nothing of it reaches any block
// afterwards. Answers are judged as whole files:
//   - an answer of at most 51,199 bytes (or of unknown length, or empty) is refused and the
//     local file deleted; a 206 continuing the partial file counts with the part already there;
//   - a 200 to a Range request restarts the file from its first byte (progress from 0);
//   - a 206 whose whole size differs from the size the camera listed means the partial file
//     belongs to another file: it is deleted and the download starts over from 0;
//   - a body that is not a 2xx answer never goes into the file.
class KSAlbumDownloadManger {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;
    using ProgressBlock = std::function<void(float)>;
    using ResultBlock = std::function<void()>;

    // Answers of this many bytes or fewer are no camera file.
    static constexpr std::int64_t kLargestRefusedAnswer = 51199;

    // Made once, whatever the thread, with empty lists.
    static KSAlbumDownloadManger& shareAlbumDownloadManager();
    // Tests: the next use makes a new manager (the old one's download is stopped).
    static void resetShared();

    // Keeps each block given (an empty one keeps the stored block), then starts the record.
    void startDownloadFileWithObject(Video video, ProgressBlock progress, ResultBlock success, ResultBlock failure);
    // Starts (or restarts) the record's download with the stored blocks; one running before
    // is stopped silently (its partial file stays).
    void startDownloadWithObject(Video video);
    // Stops the running download silently; its partial file stays.
    void pauseDownload();
    // Continues the paused download (a new request from the partial file's end); otherwise nothing.
    void startDownload();
    // Pauses, then deletes the record's local file when there is one.
    void stopDownloadWithObject(const Video& video);
    // A record of the same camera path (originalPath) was downloaded in this run.
    bool checkMediaFileIsDownloaded(const Video& video) const;
    // When the camera's file list came: deletes from the download folder the partial files
    // nothing will resume, those an earlier version named by the file's NAME (every download is
    // now named by its camera path, so no start ever continues them). Only a file known to be
    // partial goes: one shorter than the size `listed` gives for every camera file of that NAME.
    // A whole file stays (finished downloads stay in that folder, and may be the phone's only
    // copy), and so does one the list does not name or names without a size, one named by a
    // camera path (a start of that file continues it) and this run's downloads, running or
    // finished. Answers how many went.
    std::size_t removeStalePartialFiles(const std::vector<Video>& listed);

    // Empties the list of files downloaded in this run; a running download stays. Thread-safe.
    void removeDownloadedMediaInfo();
    // The records whose download finished in this run. Thread-safe.
    std::vector<Video> downloadedMediaArr() const;
    // Counts a record as downloaded in this run (a photo saved from its shown picture). Thread-safe.
    void addDownloadedMedia(Video video);

    // The trip page's marked loop videos.
    void addLoopVideoDownloadItem(Video video);
    void removeLoopVideoDownloadItem(const Video& video);
    void removeAllLoopVideoDownloadItem();
    std::size_t loopVideoDownloadItemCount() const { return loopVideoDownArr_.size(); }
    const std::vector<Video>& loopVideoDownArr() const { return loopVideoDownArr_; }

    // The record of the current (running, paused or last) download.
    Video downObject() const { return downObject_; }
    bool isDownloading() const { return state_ == State::Running; }
    bool isPaused() const { return state_ == State::Paused; }

    KSAlbumDownloadManger() = default;
    ~KSAlbumDownloadManger();

private:
    enum class State { Idle, Running, Paused, Finished };
    void begin(bool restarted);
    void onReport(std::uint64_t generation, const platform::DownloadReport& report);
    void onComplete(std::uint64_t generation, const platform::HttpResponse& response,
                    const std::optional<platform::Error>& error);
    void silence();
    void fail();

    mutable std::mutex lock_;
    std::vector<Video> downloadedMediaArr_;
    std::vector<Video> loopVideoDownArr_;
    Video downObject_;
    ProgressBlock progress_;
    ResultBlock success_, failure_;
    platform::DownloadQueue queue_;
    platform::DownloadQueue::Id current_ = 0;
    std::uint64_t generation_ = 0;
    State state_ = State::Idle;
    bool reported_ = false;        // a report of this answer came
    bool restartedOnce_ = false;   // a stale partial was already thrown away in this start
};
