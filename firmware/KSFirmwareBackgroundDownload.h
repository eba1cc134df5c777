#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "link/KSFirmwareObject.h"

class KSFirmwareDownloader;

// Fetches the image the server record describes into the firmware folder, checks its MD5 and
// keeps the downloaded record; a process-wide object that outlives the screens. Its reports
// are notifications on the default centre, on the main loop:
//   FIRMWARE_LOADING_NOTIFICATION  object: the fraction received, 0..1 (0 while the size is unknown)
//   FIRMWARE_ERROR_NOTIFICATION    no object
//   FIRMWARE_LOADED_NOTIFICATION   object: the downloaded record as its keyed values
//                                  (KSFirmwareObject::encodeWithCoder)
// Every started download ends in exactly one "loaded" or one "error", unless it is cancelled.
// A start forgets the downloaded record (its image goes with the emptied folder): nothing counts
// as ready until the new image is checked after its download ended.
// Digests compare whatever their case; a mismatch stores nothing, deletes the file and starts
// again once over Wi-Fi; the second mismatch in a row is an error. The digest is read on a
// background queue; a start or a cancel while it is read drops its answer. Main thread only.
class KSFirmwareBackgroundDownload : public std::enable_shared_from_this<KSFirmwareBackgroundDownload> {
public:
    static constexpr const char* kLoadingNotification = "FIRMWARE_LOADING_NOTIFICATION";
    static constexpr const char* kErrorNotification = "FIRMWARE_ERROR_NOTIFICATION";
    static constexpr const char* kLoadedNotification = "FIRMWARE_LOADED_NOTIFICATION";
    // Mismatches of the digest in a row that end the download with an error.
    static constexpr int kMismatchLimit = 2;

    static KSFirmwareBackgroundDownload& singletonPattern();
    // Tests: cancels and forgets the instance and the firmware manager.
    static void resetShared();

    // true: a fresh download (folder emptied first) unless one is queued or running, which then
    // goes on untouched; false: cancel.
    void checkServerFirmwareVersionAndDownload(bool start);
    // The start again after a mismatch: over Wi-Fi a fresh download; otherwise none, and the
    // started download ends with an error.
    void download();
    // Queues the download of the stored server record's image (none when one is queued or running).
    void startDownloadFirmware();
    // The downloaded file's check and what follows it.
    void finishDownloading(const std::string& path);
    // Stops every firmware download silently; files stay until the next start.
    void cancelDownloadFirmware();

    // A download queued or running, or its finished file being checked.
    bool isDownloading() const;
    // The fraction the running download reported last (0 before its first report): where a
    // screen opened during the download starts its progress bar.
    float fraction() const { return fraction_; }

private:
    void freshStart();
    void postError();
    // The finished file's digest is known: store and report, or start again.
    void checked(const std::string& path, const KSFirmwareObject& record, bool matches);

    int mismatches_ = 0;
    std::uint64_t generation_ = 0;  // starts and cancels so far
    bool checking_ = false;         // a finished file's digest is being read
    bool open_ = false;  // a started download still owes its "loaded" or "error"
    float fraction_ = 0;
};
