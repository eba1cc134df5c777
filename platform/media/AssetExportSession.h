#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Error.h"
#include "platform/media/MediaComposition.h"
#include "platform/media/VideoComposition.h"

namespace platform {

// Writes a composition into a new MPEG-4 file, on FFmpeg's libraries: the picture track is
// decoded, drawn at the video composition's rate (pictures dropped or repeated to fit it) and
// size with its overlay layers, scaled to the preset's size and encoded with libx264; the sound
// track is copied as it is. The preset "640x480" fits the picture inside 640 x 480 keeping its
// aspect; "HighestQuality" keeps the render size. Without a video composition the picture
// keeps its natural size and rate.
//
// The file is written under a temporary name beside the output and takes the output's name
// only when complete, so a failed or cancelled export leaves nothing; an output that already
// exists fails the export (nothing is overwritten). Only local files are read.
//
// Threads: every method is thread-safe. The export runs on a thread of the session's own, and
// the completion handler is called there, once, after the status has become Completed, Failed
// or Cancelled. Releasing the session cancels a running export and waits for its thread
// (unless released from the completion handler itself).
class AssetExportSession {
public:
    enum class Preset { Preset640x480, HighestQuality };
    enum class Status { Waiting, Exporting, Completed, Failed, Cancelled };

    AssetExportSession(MediaComposition composition, Preset preset);
    ~AssetExportSession();
    AssetExportSession(const AssetExportSession&) = delete;
    AssetExportSession& operator=(const AssetExportSession&) = delete;

    // Set before exporting; later changes are ignored.
    void setVideoComposition(VideoComposition composition);
    void setOutputURL(const std::string& url);  // a path or "file://"

    // Starts the export; a second call is ignored.
    void exportAsynchronously(std::function<void()> completion);
    // Stops a running export (reported as Cancelled); one not started never starts.
    void cancelExport();

    Status status() const { return status_.load(); }
    // 0 to 1: the share of the time line written.
    float progress() const { return progress_.load(); }
    // Why the export failed.
    std::optional<Error> error() const;

    // The picture size the preset writes for a render size: even numbers (the encoder needs
    // them), aspect kept for "640x480".
    static Size outputSize(Size renderSize, Preset preset);

private:
    struct Job;  // one export's FFmpeg state
    void run(std::function<void()> completion);
    // The export's steps; completed only when the file has its name.
    std::optional<Error> exportFile(const std::optional<VideoComposition>& vc, const std::string& outputPath,
                                    bool& completed);
    void finish(Status status, std::optional<Error> error);

    const MediaComposition composition_;
    const Preset preset_;
    mutable std::mutex mutex_;  // the settings below and error_
    std::optional<VideoComposition> videoComposition_;
    std::string outputPath_;
    std::optional<Error> error_;
    bool started_ = false;
    std::atomic<Status> status_{Status::Waiting};
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace platform
