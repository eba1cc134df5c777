#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "platform/ui/Picture.h"

class KSCarCameraVideo;

// Keeping a camera file on the phone, for the video and photo detail screens: the free-space
// check, the download through the album's downloader, the write into the phone's photo library
// and, for a video the library does not take, the app's folder Documents/videoFile. The
// screens keep their buttons, rings and toasts; this holds the files.
//
// A video save is a ticket: its reports (progress, the end of the download, the outcome) come
// only while the ticket is live. Forgetting it (the user stopped, the screen went) silences it
// at once; a file whose library write was under way when it was forgotten is deleted when the
// write ends, so nothing of an abandoned save stays. Every outcome leaves the downloaded copy
// for the caller's `stop`, which deletes it, except one moved into the app's folder.
//
// A photo is downloaded and read as a picture, then written into the library with `saveImage`;
// its reports are not tied to a ticket (the photo screen's download outlives the screen).
// Main thread only; every report comes on the main loop.
class KSAlbumSaveService {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;
    using Ticket = std::uint64_t;
    enum class Outcome {
        SavedToLibrary,    // the phone's photo library took the video
        SavedToAppFolder,  // moved to `keptPath` in the app's folder
        NotKept,           // neither the library nor the app's folder took it
        DownloadFailed,
    };
    struct Result {
        Outcome outcome;
        std::string keptPath;
    };
    using Progress = std::function<void(float)>;
    using Done = std::function<void(const Result&)>;
    using LibraryReport = KSCarCameraLocalAlbumManager::FinishBlock;
    // The picture that arrived; none with `arrived` false for a failed download, with `arrived`
    // true for a file that is no picture (left for `stop`).
    using PictureDone = std::function<void(platform::PicturePtr picture, bool arrived)>;

    static constexpr const char* kVideoFolder = "videoFile";

    static KSAlbumSaveService& shared();

    // The phone has room for the file: an unknown free space or file size does not stop it.
    bool hasRoomFor(const KSCarCameraVideo& video) const;
    // The file's size in bytes as the camera lists it; 0 when it does not read as a number.
    static std::int64_t fileByteCount(const KSCarCameraVideo& video);
    // The file was downloaded (and kept) before in this run.
    bool wasSavedBefore(const Video& video) const;

    // Download, then the photo library, then the app's folder. `keeping` runs once the file has
    // arrived, before it is kept; `done` reports the outcome once. 0 without a record.
    Ticket save(Video video, Progress progress, Done done, std::function<void()> keeping = nullptr);
    bool isLive(Ticket ticket) const { return live_.count(ticket) != 0; }
    // Silences the ticket (0: none).
    void forget(Ticket ticket);
    // Silences the ticket and stops the file's transfer, deleting its local copy.
    void stop(Ticket ticket, const Video& video);
    // Silences the ticket and stops the transfer only when it is still this file's (another
    // screen's download is left alone).
    void abandon(Ticket ticket, const Video& video);
    // The running transfer holds (a question is open) and goes on from where it held.
    void pause();
    void resume();

    // A camera photo downloaded and read as a picture.
    void downloadPicture(Video video, Progress progress, PictureDone done);
    // A picture written into the library; on success the record counts as saved (the next save
    // asks first). The report is the library's, whatever it is.
    void saveImage(Video video, platform::PicturePtr image, LibraryReport report);

    // The name of a video kept in the app's folder: the camera time written "yyyy_MM_dd HH:mm:ss"
    // with ".MP4"; when the time cannot be read, the file's safe local name ending in ".MP4".
    static std::string sandBoxFileName(const KSCarCameraVideo& video);
    // Moves the downloaded file `source` into `folder` (made when missing) under `name`, or, when
    // that is taken, under "stem (2).ext", "stem (3).ext"...: two clips of one second (a loop and
    // an emergency video) are both kept, nothing is replaced. Across file systems the copy is
    // written under a temporary name beside the folder and renamed into place, so the folder
    // never holds part of a video. The kept file's path, or nothing (the source then stays).
    static std::optional<std::string> keepInFolder(const std::string& source, const std::string& folder,
                                                   const std::string& name);

    // Tests: where the free space of the phone comes from (none: the file system's).
    using FreeSpaceSource = std::function<std::optional<std::uint64_t>()>;
    static void setFreeSpaceSourceForTesting(FreeSpaceSource source);

private:
    void keepVideo(Ticket ticket, const Video& video, const Done& done);
    void keepInAppFolder(const Video& video, const Done& done);

    Ticket lastTicket_ = 0;
    std::set<Ticket> live_;
};
