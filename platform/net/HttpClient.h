#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The one file part of a multipart/form-data upload.
struct MultipartFile {
    std::string fieldName;  // form field name ("uploadFile")
    std::string filePath;   // local file to send
    std::string fileName;   // name given to the server; empty: the file's own name
    std::string mimeType;   // empty: application/octet-stream
};

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, HEAD
    std::string url;
    HttpHeaders headers;
    std::string body;  // POST/PUT body (ignored for multipart)
    // Multipart/form-data: text fields and at most one file part. A file makes it multipart.
    std::vector<std::pair<std::string, std::string>> formFields;
    std::optional<MultipartFile> file;
    // Download: a non-empty path makes a 2xx body go into this file instead of memory.
    std::string downloadPath;
    // With downloadPath: continue a partial file with a Range request. A server that ignores the
    // range (200) gets the file rewritten from the start.
    bool resume = false;
    // Idle time-out: the longest time the request may go without any byte moving (connecting
    // included). The whole request may take longer.
    std::chrono::milliseconds timeout{60000};
    // GET and HEAD: how many redirects (301, 302, 303, 307, 308) to follow; 0 answers the 3xx
    // itself, as does one more redirect than this. Each hop is checked like the first (network
    // map, loopback guard, http or https only) before anything is resolved or sent.
    int maxRedirects = 0;
    // With downloadPath: the most body bytes a 2xx answer may bring (-1: no bound). An answer
    // announcing more fails before its first byte is written, one without a length (chunked, or
    // closed at its end) as soon as it passes the bound: a kNetErrorTooLarge error.
    std::int64_t maxBodyBytes = -1;
};

struct HttpResponse {
    long status = 0;
    std::string contentType;  // the Content-Type header, empty when absent
    HttpHeaders headers;      // of the final response, names as sent
    std::string body;         // in memory unless written to downloadPath
    std::string filePath;     // the download's file when the body went there
    std::int64_t resumedFrom = 0;  // bytes kept from an earlier partial download

    std::optional<std::string> header(const std::string& name) const;  // case-insensitive
    bool isSuccess() const { return status >= 200 && status <= 299; }
    // "application/xml; charset=utf-8" -> "application/xml"
    std::string mimeType() const;
};

// What a download to a file has received so far, as its answer tells it.
struct DownloadReport {
    long status = 0;             // the answer's own status
    // Where this answer's body starts in the file: the kept length for a 206 that continues a
    // partial file, 0 when the file starts again (a 200 to a Range request restarts it).
    std::int64_t bodyStart = 0;
    std::int64_t received = 0;   // body bytes of this answer so far
    std::int64_t expected = -1;  // body bytes this answer announces; -1 when it does not say
};

// A request in flight. Cancelling delivers the completion with a cancelled error (once).
class HttpTask {
public:
    virtual ~HttpTask() = default;
    virtual void cancel() = 0;
    virtual std::uint64_t identifier() const = 0;
};

// The HTTP client: libcurl transfers on a thread of the client's own; every completion and
// progress report is posted to the main run loop. Progress of each kind (upload, download,
// download reports) reaches main at most once a frame: a report is posted when main finished
// with the one before at least kReportInterval ago, the ones in between are merged (the latest
// counts), and the last one always comes before the completion. A download's file always holds
// the bytes its reports have told of; once its task's cancel() returns nothing more is written
// into it (bytes not yet reported may be missing: a resume asks for them again). Transport
// failures (no connection, idle time-out, refused by the loopback guard, cancelled) come as an
// Error; any HTTP status is a response (callers judge it). Redirects are followed only as far as
// a request's maxRedirects allows (one task throughout: cancel, reports and completion). Connects
// go through the network map (curl's CONNECT_TO), so URLs keep their host while reaching the
// simulators.
class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&, const std::optional<Error>&)>;
    // Bytes done and expected in all (total 0 when unknown).
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    using DownloadReporter = std::function<void(const DownloadReport&)>;

    // The least time between the end of one progress report on main and the next (a frame).
    static constexpr std::chrono::milliseconds kReportInterval{16};

    static HttpClient& shared();

    std::shared_ptr<HttpTask> start(HttpRequest request, Completion completion, Progress uploadProgress = {},
                                    Progress downloadProgress = {});
    // A download (request.downloadPath set) whose reports say, besides the bytes, the answer's
    // status and where its body starts. Reports come on the main loop while the body arrives,
    // at most one a frame (merged in between, the latest counts), and the last one, with every
    // byte received, always comes before the completion. A 2xx body goes into the file, any
    // other stays in the response.
    std::shared_ptr<HttpTask> download(HttpRequest request, Completion completion, DownloadReporter report);
    // Cancels everything in flight (tests, shut-down).
    void cancelAll();
    std::size_t activeCount() const;

    // Tests: every request's time-out is multiplied by this (1 by default).
    static void setTimeoutScale(double scale);
    // Tests: sees each request as it is started (on the starting thread).
    using Observer = std::function<void(const HttpRequest&)>;
    static void setObserver(Observer observer);

    struct Impl;

private:
    HttpClient();
    std::shared_ptr<HttpTask> begin(HttpRequest request, Completion completion, Progress uploadProgress,
                                    Progress downloadProgress, DownloadReporter report);
    std::shared_ptr<Impl> impl_;
};

// A client bound to a base address: relative paths are resolved against it, and its
// default headers and time-out go into every request.
class HttpSession {
public:
    explicit HttpSession(std::string baseUrl = {});

    const std::string& baseUrl() const { return baseUrl_; }
    void setBaseUrl(std::string baseUrl) { baseUrl_ = std::move(baseUrl); }
    void setDefaultHeader(const std::string& name, const std::string& value);
    void setTimeout(std::chrono::milliseconds t) { timeout_ = t; }
    std::chrono::milliseconds timeout() const { return timeout_; }

    // An absolute URL stays; a path is joined to the base address with one "/".
    std::string urlFor(const std::string& pathOrUrl) const;

    std::shared_ptr<HttpTask> get(const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& query,
                                  HttpClient::Completion completion);
    std::shared_ptr<HttpTask> post(const std::string& path, std::string body, const std::string& contentType,
                                   HttpClient::Completion completion);
    std::shared_ptr<HttpTask> put(const std::string& path, std::string body, const std::string& contentType,
                                  HttpClient::Completion completion);
    // Any request; its url may be relative. Default headers and time-out are added.
    std::shared_ptr<HttpTask> send(HttpRequest request, HttpClient::Completion completion,
                                   HttpClient::Progress uploadProgress = {},
                                   HttpClient::Progress downloadProgress = {});

private:
    std::shared_ptr<HttpTask> sendBody(const std::string& method, const std::string& path, std::string body,
                                       const std::string& contentType, HttpClient::Completion completion);
    std::string baseUrl_;
    HttpHeaders headers_;
    std::chrono::milliseconds timeout_{60000};
};

}  // namespace platform
