#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/CameraState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

// Faults of the camera's file downloads, for one path or for all ("*").
struct DownloadFaults {
    bool ignoreRange = false;                 // answer 200 with the whole file to a Range request
    std::optional<int> status;                // answer with this status and a short text body
    std::optional<std::int64_t> truncateAfter;  // close the connection after this many body bytes
    std::optional<std::int64_t> stallAfter;     // after this many body bytes send nothing for stallMs
    std::chrono::milliseconds stallMs{0};
    std::int64_t rate = 0;                    // bytes a second (0: as fast as it goes)
    bool noLength = false;                    // chunked, no Content-Length
    std::optional<std::string> body;          // answer 200 with this body instead of the file
    std::optional<std::int64_t> rangeStart;   // a 206 whose Content-Range claims this start
};

// One file request as the camera served it.
struct DownloadRecord {
    std::string method;
    std::string target;
    std::string range;  // the Range header, empty when none
    int status = 0;
    std::int64_t bytesSent = 0;  // body bytes written to the connection
    bool cut = false;            // the body was broken off on purpose (truncateAfter)
};

// The camera's file service: downloads by path (the file's FPATH with "\" as "/" and without
// its drive), answered 200, 206 for "Range: bytes=S-" and "bytes=S-E", 416 past the end, 404
// for a missing file or no card; thumbnails for "?custom=1&cmd=4001". Bodies are streamed in
// pieces of at most 64 KiB, never held whole. The Range logic is ours, not the HTTP library's,
// so faults can break it. Thread-safe; stop() ends every stall and throttle at once.
class FileService {
public:
    using Lookup = std::function<std::optional<CameraFile>(const std::string& path, bool& cardPresent)>;
    explicit FileService(Lookup lookup);

    // The served path of a card file ("A:\CARDV\MOVIE\x.MP4" -> "/CARDV/MOVIE/x.MP4").
    static std::string servedPath(const std::string& fpath);

    // Handles a GET or HEAD of a path other than "/"; false when the request is not for a file.
    bool serve(const httplib::Request& req, httplib::Response& res);

    void setFaults(const std::string& path, std::optional<DownloadFaults> faults);
    void clearFaults();
    // Ends every stallAfter pause now and lets later ones pass, until faults are set again.
    void releaseStalls();
    std::vector<DownloadRecord> log() const;
    void clearLog();
    void stop();

private:
    DownloadFaults faultsFor(const std::string& path) const;
    std::size_t record(DownloadRecord r);
    void update(std::size_t index, const std::function<void(DownloadRecord&)>& change);
    // Waits, unless stopped; false when stopped. A stall also ends when stalls are released.
    bool pause(std::chrono::milliseconds d, bool stall = false);
    void streamBody(httplib::Response& res, const CameraFile& file, const DownloadFaults& f, std::int64_t start,
                    std::int64_t length, std::size_t index, const std::string& type);

    Lookup lookup_;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    bool stallsReleased_ = false;
    std::map<std::string, DownloadFaults> faults_;
    std::vector<DownloadRecord> log_;
};

}  // namespace sim
