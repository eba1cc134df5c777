#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "platform/Error.h"
#include "platform/net/DownloadQueue.h"

// One firmware image download: a URL into a folder, under the URL's last path component, on
// the firmware manager's queue. It reports progress as it goes, then either one error followed
// by a completion with finished false, or one completion with finished true and the file's path.
// A few redirects are followed. An answer of status 400 or above (or a 3xx beyond them), a
// transport failure or idle time-out (30 s), an unusable
// address, a folder that cannot be made, or less free space than the rest of the announced body
// needs is an error. So is a body larger than the camera's largest image (the unpacker's bound):
// announced so, or passing it without a length; its partial file is deleted, so a hostile server
// cannot fill the disk. Reports come on the main loop; none after a cancel.
class KSFirmwareDownloader : public std::enable_shared_from_this<KSFirmwareDownloader> {
public:
    static constexpr const char* kErrorDomain = "KSFirmwareDownloader";
    enum Code { BadUrl = 1, FolderFailed = 2, HttpStatus = 3, Transport = 4, NoSpace = 5, TooLarge = 6 };
    // Redirects followed to the image (each hop under the network map and the loopback guard).
    static constexpr int kMaxRedirects = 5;

    // (received, expected, seconds remaining (-1 when unknown), fraction 0..1)
    using Progress = std::function<void(std::int64_t, std::int64_t, double, float)>;
    using ErrorHandler = std::function<void(const platform::Error&)>;
    using Completion = std::function<void(bool finished, const std::string& path)>;

    KSFirmwareDownloader(std::string url, std::string folder);

    void setProgressHandler(Progress p) { progress_ = std::move(p); }
    void setErrorHandler(ErrorHandler e) { error_ = std::move(e); }
    void setCompletionHandler(Completion c) { completion_ = std::move(c); }

    const std::string& url() const { return url_; }
    // The file the download goes into; empty when the URL names no plain file.
    const std::string& filePath() const { return path_; }

    // Queues it on the shared firmware manager.
    void start();

    // Tests: where the free space of a folder comes from (none: the file system's). A source
    // that answers nothing leaves the space unknown, which never stops a download.
    using FreeSpaceSource = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
    static void setFreeSpaceSourceForTesting(FreeSpaceSource source);
    // Tests: the largest body taken (none: the camera's largest image), so that the bound is met
    // after a few hundred kilobytes instead of 64 MiB. Thread-safe.
    static void setLargestBodyForTesting(std::optional<std::uint64_t> bytes);

private:
    friend class KSFirmwareDownloadManager;
    // The request, or the error that stops it before any request.
    std::optional<platform::Error> prepare(platform::DownloadQueue::Item& item) const;
    // Passes the report on; false when the rest of the announced body cannot fit on the disk
    // (checked once, on the first report that knows the length).
    bool report(const platform::DownloadReport& r);
    void fail(const platform::Error& e);
    void complete(const platform::HttpResponse& response, const std::optional<platform::Error>& error);

    std::string url_;
    std::string folder_;
    std::string path_;
    Progress progress_;
    ErrorHandler error_;
    Completion completion_;
    std::chrono::steady_clock::time_point started_{};
    bool cancelled_ = false;
    bool spaceChecked_ = false;
};
