#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "link/KSFirmwareObject.h"

// Where the firmware update keeps what it knows: the server's last record, the record of the
// verified download (under the serial number's key), and the downloaded image in the caches'
// firmware folder. Main thread only, except the file and digest checks (freeSpace, md5OfFile,
// sameDigest, digestMatchesRecord: thread-safe).
class KSFirmwareStore {
public:
    // The firmware folder, created when missing.
    static std::string folderPath();
    // A name that stays inside the folder: not empty, not "." or "..", no path separator or NUL.
    static bool isPlainFileName(const std::string& name);
    // The file name a download of this address is kept under: its last path component, when
    // that is a plain file name (query and fragment left out).
    static std::optional<std::string> fileNameForUrl(const std::string& url);

    // The server's last record; an empty record when none is stored.
    static KSFirmwareObject serverRecord();
    // Stores the firmware request's answer as the server record ({} for a failed request gives
    // an empty record).
    static void storeServerAnswer(const nlohmann::json& answer);

    static std::optional<KSFirmwareObject> downloadedRecord();
    // Stored only once the image's digest was checked after its download ended.
    static void storeDownloadedRecord(const KSFirmwareObject& record);
    // A download into the firmware folder begins (the folder is emptied for it): the downloaded
    // record goes, since its image goes, and checks still under way are answered with nothing.
    // Until the new image is checked and stored nothing counts as ready, whatever the folder holds.
    static void imageDownloadBegins();
    // The downloaded image of a record, when its name is a plain file name.
    static std::optional<std::string> downloadedFilePath(const KSFirmwareObject& record);
    // The downloaded record when its image can still be used: saved, and its file present and
    // not empty. A record whose file is gone counts as no record.
    static std::optional<KSFirmwareObject> usableDownloadedRecord();
    // A usable download newer than the camera's version (the stored one unless given).
    static bool isDownloadReady();
    static bool isDownloadReady(const std::optional<std::string>& cameraVersion);

    // Before an image counts as ready: reads the usable downloaded record's image on a background
    // queue and answers on the main loop with the record when the image still matches its digest.
    // A changed or cut image is deleted with its record, and the answer is nothing, so the
    // download is offered again. A download that begins meanwhile makes the answer nothing and
    // the check touches no file: the folder is the download's. Main thread; the answer always
    // comes later, never inside the call.
    using VerifiedBlock = std::function<void(const std::optional<KSFirmwareObject>&)>;
    static void verifyDownloadedImage(VerifiedBlock done);
    // Deletes the downloaded record and its image, when that record is still the stored one
    // (else the folder already belongs to a newer download, and nothing is touched).
    static void forgetDownloadedImage(const KSFirmwareObject& record);
    // Downloads begun into the firmware folder so far (main thread). Work on the downloaded image
    // that began before the latest of them speaks of an image that is gone: the folder is the
    // new download's, and what was read there may be its partial file.
    static std::uint64_t imageDownloadsBegun();

    // The free space of a folder's file system; nothing when unknown.
    static std::optional<std::uint64_t> freeSpace(const std::string& folder);
    // Tests: where freeSpace answers from (none: the file system).
    using FreeSpaceSource = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
    static void setFreeSpaceSourceForTesting(FreeSpaceSource source);

    // The camera's firmware version as last read from it.
    static std::optional<std::string> cameraVersion();

    // The lower-case MD5 of a file's bytes; nothing when it cannot be read.
    static std::optional<std::string> md5OfFile(const std::string& path);
    // Whether two digests are the same, whatever the case of their letters.
    static bool sameDigest(const std::string& a, const std::string& b);
    // Whether a digest (nothing: the bytes could not be read) is the record's md5Code.
    static bool digestMatchesRecord(const std::optional<std::string>& digest, const KSFirmwareObject& record);
};
