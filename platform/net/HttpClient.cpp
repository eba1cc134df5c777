#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/NeverDestroyed.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/Strings.h"
#include "platform/net/CurlConnectGuard.h"
#include "platform/net/NetworkMap.h"
#include "platform/PercentEncoding.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kFileBuffer = 256 * 1024;

std::atomic<double>& timeoutScale() {
    static std::atomic<double> s{1.0};
    return s;
}
std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}
HttpClient::Observer& observerSlot() {
    static HttpClient::Observer o;
    return o;
}

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void postToMain(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }

}  // namespace

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    std::string want = lowerAscii(name);
    for (const auto& [k, v] : headers)
        if (lowerAscii(k) == want) return v;
    return std::nullopt;
}

std::string HttpResponse::mimeType() const {
    auto semi = contentType.find(';');
    return lowerAscii(std::string(Strings::trimmed(contentType.substr(0, semi))));
}

// Lets a cancel stop a transfer's file writes at once: once cancel() returns, the worker
// writes nothing more into the download's file (callers may delete or reuse it right away).
struct CancelGate {
    std::mutex mutex;
    bool cancelled = false;
};

namespace {

// One kind of progress of a transfer (its download reports, its upload or download progress)
// on its way to main. The worker hands in each new value; it is posted only when no post is in
// flight and main finished with the one before at least kReportInterval ago, so main wakes at
// most once a frame however fast the bytes come. Values in between are held (the latest
// counts): the worker's loop posts a held value when it falls due, and when the transfer ends
// it is posted at once, before the completion, so main always hears the last value first.
// Each post carries the value as it was when posted; `beforePost` runs just before and may
// hold it back (a download writes out its buffered bytes there, so the file always holds what
// main has been told, and after a cancel or a failed write nothing more is told).
template <class Value>
class ReportSlot : public std::enable_shared_from_this<ReportSlot<Value>> {
public:
    explicit ReportSlot(std::function<void(const Value&)> deliver) : deliver_(std::move(deliver)) {}

    // Worker thread.
    template <class BeforePost>
    void update(const Value& value, SteadyClock::time_point now, BeforePost&& beforePost) {
        latest_ = value;
        held_ = true;
        send(now, false, beforePost);
    }
    // Worker thread: posts a held value that is due (any held value with `force`); answers when
    // to look again while one is still held.
    template <class BeforePost>
    std::optional<SteadyClock::time_point> flush(SteadyClock::time_point now, bool force, BeforePost&& beforePost) {
        send(now, force, beforePost);
        if (!held_) return std::nullopt;
        std::lock_guard lock(mutex_);
        // While main still runs the one before, the wait counts from a time not known yet.
        return inFlight_ ? now + HttpClient::kReportInterval : taken_ + HttpClient::kReportInterval;
    }

private:
    template <class BeforePost>
    void send(SteadyClock::time_point now, bool force, BeforePost& beforePost) {
        if (!held_) return;
        {
            std::lock_guard lock(mutex_);
            if (!force && (inFlight_ || now - taken_ < HttpClient::kReportInterval)) return;
            inFlight_ = true;
        }
        if (!beforePost()) {
            std::lock_guard lock(mutex_);
            inFlight_ = false;
            return;
        }
        held_ = false;
        postToMain([self = this->shared_from_this(), value = latest_] { self->deliver(value); });
    }
    // Main thread.
    void deliver(const Value& value) {
        deliver_(value);
        std::lock_guard lock(mutex_);
        inFlight_ = false;
        taken_ = SteadyClock::now();
    }

    const std::function<void(const Value&)> deliver_;
    // Worker thread only.
    Value latest_{};
    bool held_ = false;  // latest_ has not been posted yet
    // Shared with main.
    std::mutex mutex_;
    bool inFlight_ = false;  // a post is on its way to main or running there
    SteadyClock::time_point taken_{};  // when main finished with the last one
};

using ProgressValue = std::pair<std::int64_t, std::int64_t>;  // done, total

std::shared_ptr<ReportSlot<ProgressValue>> progressSlot(HttpClient::Progress fn) {
    if (!fn) return nullptr;
    return std::make_shared<ReportSlot<ProgressValue>>(
        [fn = std::move(fn)](const ProgressValue& p) { fn(p.first, p.second); });
}

}  // namespace

struct Transfer {
    std::uint64_t id = 0;
    std::shared_ptr<CancelGate> gate;
    std::shared_ptr<ReportSlot<DownloadReport>> reports;  // null without a reporter
    std::shared_ptr<ReportSlot<ProgressValue>> uploads, downloads;
    std::int64_t bodyReceived = 0;
    CURL* easy = nullptr;
    HttpRequest request;
    HttpClient::Completion completion;
    HttpResponse response;
    std::FILE* file = nullptr;
    // Body bytes on their way into `file`: curl hands them over 16 KiB at a time; they are
    // written when kFileBuffer is full, before each report that counts them and at the end.
    // Once the transfer is cancelled they are dropped, never written.
    std::vector<char> unwritten;
    bool bodyDecided = false;
    std::int64_t resumeFrom = 0;
    curl_slist* headerList = nullptr;
    CurlConnectGuard guard;
    curl_mime* mime = nullptr;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    SteadyClock::duration idleTimeout{};
    curl_off_t lastUl = -1, lastDl = -1;
    std::optional<Error> localError;  // set by callbacks (file error, guard)
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (file) std::fclose(file);
        if (headerList) curl_slist_free_all(headerList);
        if (mime) curl_mime_free(mime);
        if (easy) curl_easy_cleanup(easy);
    }
    void touch() { lastActivity = SteadyClock::now(); }
};

struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
    CURLM* multi = nullptr;
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<std::uint64_t> cancels;
    bool cancelEverything = false;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active;  // worker thread only
    std::size_t activeCountShared = 0;
    bool busy = false;
    std::uint64_t nextId = 1;
    std::thread worker;

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }

    bool stopping = false;  // under the mutex: the process ends (platform::Shutdown)

    void startWorker() { worker = std::thread([self = shared_from_this()] { self->loop(); }); }

    // The end of the process: the worker drops every transfer, reporting nothing, and is joined.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            wake();
        }
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }

    // Under the mutex, so the worker never swaps the handle during a wake-up.
    void wake() { curl_multi_wakeup(multi); }

    void loop() {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> adding;
            std::vector<std::uint64_t> cancelling;
            bool all = false;
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    incoming.clear();
                    for (auto& [id, t] : active) curl_multi_remove_handle(multi, t->easy);
                    active.clear();
                    activeCountShared = 0;
                    idle.notify_all();
                    return;
                }
                adding.swap(incoming);
                cancelling.swap(cancels);
                all = cancelEverything;
                cancelEverything = false;
                busy = true;
            }
            for (auto& t : adding) add(std::move(t));
            if (all) {
                for (auto& [id, t] : active) cancelling.push_back(id);
            }
            for (auto id : cancelling) {
                auto it = active.find(id);
                if (it != active.end()) finish(it, CURLE_OK, netError(kNetErrorCancelled, "The request was cancelled."));
            }
            if (all && active.empty()) {
                // Idle keep-alive connections go too, so servers see them closed.
                std::lock_guard lock(mutex);
                curl_multi_cleanup(multi);
                multi = curl_multi_init();
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* tp = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &tp);
                if (!tp) continue;
                auto it = active.find(tp->id);
                if (it != active.end()) finish(it, msg->data.result, std::nullopt);
            }
            auto now = SteadyClock::now();
            auto nextDeadline = now + std::chrono::seconds(1);
            for (auto it = active.begin(); it != active.end();) {
                auto deadline = it->second->lastActivity + it->second->idleTimeout;
                if (deadline <= now) {
                    auto done = it++;
                    finish(done, CURLE_OK, netError(kNetErrorTimedOut, "The request timed out."));
                } else {
                    nextDeadline = std::min(nextDeadline, deadline);
                    flushReports(*it->second, now, false, nextDeadline);
                    ++it;
                }
            }
            {
                std::lock_guard lock(mutex);
                activeCountShared = active.size() + incoming.size();
                busy = false;
                if (activeCountShared == 0 && cancels.empty() && !cancelEverything) idle.notify_all();
            }
            int waitMs = active.empty() ? 1000
                                        : int(std::clamp<long long>(
                                              std::chrono::duration_cast<std::chrono::milliseconds>(nextDeadline - now)
                                                      .count() + 1,
                                              1, 50));
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }

    static size_t onHeader(char* data, size_t size, size_t n, void* userp) {
        auto* t = static_cast<Transfer*>(userp);
        std::string_view line(data, size * n);
        t->touch();
        if (line.substr(0, 5) == "HTTP/") {
            t->response.headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            t->response.headers.emplace_back(Strings::trimmed(line.substr(0, colon)), Strings::trimmed(line.substr(colon + 1)));
        }
        return size * n;
    }

    static size_t onWrite(char* data, size_t size, size_t n, void* userp) {
        auto* t = static_cast<Transfer*>(userp);
        std::lock_guard gate(t->gate->mutex);
        if (t->gate->cancelled) {
            t->localError = netError(kNetErrorCancelled, "The request was cancelled.");
            return 0;
        }
        size_t bytes = size * n;
        t->touch();
        if (!t->bodyDecided) {
            t->bodyDecided = true;
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            if (!t->request.downloadPath.empty() && code >= 200 && code <= 299) {
                bool append = code == 206 && t->resumeFrom > 0;
                if (append) {
                    // The part must start where the file ends.
                    auto range = t->response.header("Content-Range").value_or("");
                    if (range.rfind("bytes " + std::to_string(t->resumeFrom) + "-", 0) != 0) {
                        t->localError = netError(kNetErrorTransport, "The server sent another range: " + range);
                        return 0;
                    }
                } else {
                    t->resumeFrom = 0;
                }
                if (t->request.maxBodyBytes >= 0) {
                    curl_off_t length = -1;
                    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                    if (length > t->request.maxBodyBytes) {
                        t->localError = tooLarge(t->request);
                        return 0;
                    }
                }
                t->file = std::fopen(t->request.downloadPath.c_str(), append ? "ab" : "wb");
                if (!t->file) {
                    t->localError = netError(kNetErrorFile, "Cannot write " + t->request.downloadPath);
                    return 0;
                }
                // Unbuffered: our own buffer decides when bytes go in (never after a cancel).
                std::setvbuf(t->file, nullptr, _IONBF, 0);
                t->unwritten.reserve(kFileBuffer);
                t->response.filePath = t->request.downloadPath;
                t->response.resumedFrom = t->resumeFrom;
            } else {
                t->resumeFrom = 0;
            }
        }
        if (t->file) {
            // A body without a length is bounded as it comes: nothing past the bound is written.
            if (t->request.maxBodyBytes >= 0 && t->bodyReceived + std::int64_t(bytes) > t->request.maxBodyBytes) {
                t->localError = tooLarge(t->request);
                return 0;
            }
            if (t->unwritten.size() + bytes > kFileBuffer && !writeOut(*t)) return 0;
            t->unwritten.insert(t->unwritten.end(), data, data + bytes);
        } else {
            t->response.body.append(data, bytes);
        }
        t->bodyReceived += std::int64_t(bytes);
        if (t->reports) {
            report(*t);
            if (t->localError) return 0;  // the write-out before the report failed
        }
        return bytes;
    }

    static Error tooLarge(const HttpRequest& r) {
        return netError(kNetErrorTooLarge, "The answer is larger than " + std::to_string(r.maxBodyBytes) + " bytes.");
    }

    // Under the transfer's gate.
    static bool writeOut(Transfer& t) {
        if (t.unwritten.empty() || !t.file) return true;
        bool ok = std::fwrite(t.unwritten.data(), 1, t.unwritten.size(), t.file) == t.unwritten.size();
        t.unwritten.clear();
        if (!ok && !t.localError) t.localError = netError(kNetErrorFile, "Cannot write " + t.request.downloadPath);
        return ok;
    }
    // Outside the gate: writes out, unless a cancel came first (then the buffered bytes are
    // dropped); answers whether the file now holds every byte received.
    static bool writeOutUnlessCancelled(Transfer& t) {
        std::lock_guard gate(t.gate->mutex);
        return !t.gate->cancelled && writeOut(t);
    }

    // Under the gate (from onWrite).
    static void report(Transfer& t) {
        DownloadReport r;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        r.expected = length >= 0 ? std::int64_t(length) : -1;
        r.bodyStart = t.resumeFrom;
        r.received = t.bodyReceived;
        t.reports->update(r, t.lastActivity, [&t] { return writeOut(t); });
    }

    static int onProgress(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(userp);
        if (ulnow != t->lastUl || dlnow != t->lastDl) t->touch();
        // An upload whose total is not known yet (0) is not reported.
        if (t->uploads && ultotal > 0 && ulnow != t->lastUl) t->uploads->update({ulnow, ultotal}, t->lastActivity, [] { return true; });
        if (t->downloads && dlnow > 0 && dlnow != t->lastDl) {
            std::int64_t base = t->resumeFrom;
            std::int64_t total = dltotal > 0 ? base + dltotal : 0;
            t->downloads->update({base + dlnow, total}, t->lastActivity, [t] { return writeOutUnlessCancelled(*t); });
        }
        t->lastUl = ulnow;
        t->lastDl = dlnow;
        return 0;
    }

    // Posts the transfer's held progress that is due (all of it with `force`); moves `next` to
    // the earliest time one still held falls due.
    static void flushReports(Transfer& t, SteadyClock::time_point now, bool force, SteadyClock::time_point& next) {
        auto writeOutFirst = [&t] { return writeOutUnlessCancelled(t); };
        for (auto due : {t.reports ? t.reports->flush(now, force, writeOutFirst) : std::nullopt,
                         t.uploads ? t.uploads->flush(now, force, [] { return true; }) : std::nullopt,
                         t.downloads ? t.downloads->flush(now, force, writeOutFirst) : std::nullopt})
            if (due) next = std::min(next, *due);
    }

    void add(std::unique_ptr<Transfer> t) {
        CURL* e = curl_easy_init();
        t->easy = e;
        const HttpRequest& r = t->request;
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        t->guard.apply(e, t->localError);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        auto connectMs = std::chrono::duration_cast<std::chrono::milliseconds>(t->idleTimeout).count();
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<long long>(connectMs, 1)));

        for (const auto& [k, v] : r.headers) t->headerList = curl_slist_append(t->headerList, (k + ": " + v).c_str());
        t->headerList = curl_slist_append(t->headerList, "Expect:");

        if (r.file || !r.formFields.empty()) {
            t->mime = curl_mime_init(e);
            for (const auto& [k, v] : r.formFields) {
                curl_mimepart* part = curl_mime_addpart(t->mime);
                curl_mime_name(part, k.c_str());
                curl_mime_data(part, v.data(), v.size());
            }
            if (r.file) {
                curl_mimepart* part = curl_mime_addpart(t->mime);
                curl_mime_name(part, r.file->fieldName.c_str());
                curl_mime_filedata(part, r.file->filePath.c_str());
                if (!r.file->fileName.empty()) curl_mime_filename(part, r.file->fileName.c_str());
                curl_mime_type(part, r.file->mimeType.empty() ? "application/octet-stream" : r.file->mimeType.c_str());
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
            if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        } else if (r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
            if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        } else if (r.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (r.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        // Larger reads for files: fewer writes and reports per megabyte.
        if (!r.downloadPath.empty()) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
        if (!r.downloadPath.empty() && r.resume) {
            std::error_code ec;
            auto size = std::filesystem::file_size(r.downloadPath, ec);
            if (!ec && size > 0) {
                // Our own Range header: curl's resume option would drop bytes of a 200 answer.
                t->resumeFrom = std::int64_t(size);
                t->headerList = curl_slist_append(t->headerList, ("Range: bytes=" + std::to_string(size) + "-").c_str());
            }
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
        t->touch();
        auto id = t->id;
        curl_multi_add_handle(multi, e);
        active.emplace(id, std::move(t));
    }

    // A redirect the request asked to follow: the next hop is checked as begin() checks the
    // first (curl's own following would resolve names before the guard could refuse them), then
    // runs as the same task. True when it runs; a refused hop sets `error` instead.
    bool followRedirect(Transfer& t, long code, std::optional<Error>& error) {
        const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
        if (!redirect || t.request.maxRedirects <= 0 || (t.request.method != "GET" && t.request.method != "HEAD"))
            return false;
        char* location = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) return false;
        const std::string url = location;
        auto parts = parseUrl(url);
        if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
            error = netError(kNetErrorBadUrl, "Redirected to an address that is not HTTP: " + url);
            return false;
        }
        auto target = NetworkMap::shared().connectTarget(parts->host, parts->port, "HTTP");
        if (target.error) {
            error = target.error;
            return false;
        }
        {
            std::lock_guard gate(t.gate->mutex);
            if (t.gate->cancelled) return false;
        }
        auto next = std::make_unique<Transfer>();
        next->id = t.id;
        next->gate = t.gate;
        next->reports = t.reports;
        next->uploads = t.uploads;
        next->downloads = t.downloads;
        next->idleTimeout = t.idleTimeout;
        next->request = t.request;
        next->request.url = url;
        next->request.maxRedirects = t.request.maxRedirects - 1;
        next->completion = std::move(t.completion);
        add(std::move(next));
        return true;
    }

    void finish(std::map<std::uint64_t, std::unique_ptr<Transfer>>::iterator it, CURLcode result,
                std::optional<Error> error) {
        std::unique_ptr<Transfer> t = std::move(it->second);
        active.erase(it);
        curl_multi_remove_handle(multi, t->easy);
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        t->response.status = code;
        if (auto ct = t->response.header("Content-Type")) t->response.contentType = *ct;
        if (t->file) {
            // What arrived before the end goes in, unless a cancel came first.
            writeOutUnlessCancelled(*t);
            if (std::fclose(t->file) != 0 && !error)
                error = netError(kNetErrorFile, "Cannot write " + t->request.downloadPath);
            t->file = nullptr;
        }
        if (!error && t->localError) error = t->localError;
        if (!error && result == CURLE_OK && followRedirect(*t, code, error)) return;
        if (!error && result != CURLE_OK) {
            std::string text = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
            int c = kNetErrorTransport;
            if (result == CURLE_OPERATION_TIMEDOUT) c = kNetErrorTimedOut;
            else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) c = kNetErrorCannotConnect;
            else if (result == CURLE_URL_MALFORMAT) c = kNetErrorBadUrl;
            else if (result == CURLE_READ_ERROR) c = kNetErrorFile;
            error = netError(c, text);
        }
        // A successful download with an empty body still leaves its (empty) file.
        if (!error && !t->request.downloadPath.empty() && t->response.isSuccess() && !t->bodyDecided &&
            !(t->resumeFrom > 0 && code == 206)) {
            if (std::FILE* f = std::fopen(t->request.downloadPath.c_str(), "wb")) std::fclose(f);
            t->response.filePath = t->request.downloadPath;
        }
        // What the transfer last reported reaches main before its completion (unless cancelled).
        SteadyClock::time_point unused = SteadyClock::time_point::max();
        flushReports(*t, SteadyClock::now(), true, unused);
        if (t->completion) {
            postToMain([fn = std::move(t->completion), resp = std::move(t->response), error] { fn(resp, error); });
        }
    }
};

namespace {
class TaskHandle : public HttpTask {
public:
    TaskHandle(std::weak_ptr<HttpClient::Impl> impl, std::uint64_t id, std::shared_ptr<CancelGate> gate)
        : impl_(std::move(impl)), id_(id), gate_(std::move(gate)) {}
    void cancel() override {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->cancelled = true;
        }
        if (auto impl = impl_.lock()) {
            std::lock_guard lock(impl->mutex);
            impl->cancels.push_back(id_);
            impl->wake();
        }
    }
    std::uint64_t identifier() const override { return id_; }

private:
    std::weak_ptr<HttpClient::Impl> impl_;
    std::uint64_t id_;
    std::shared_ptr<CancelGate> gate_;
};
}  // namespace

HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) { impl_->startWorker(); }

HttpClient& HttpClient::shared() {
    // Never destroyed: its thread serves the whole process until the process's orderly end
    // stops and joins it.
    static HttpClient& client = neverDestroyed([] {
        auto* c = new HttpClient();
        Shutdown::atShutdown("HTTP client", [impl = c->impl_] { impl->stop(); });
        return c;
    });
    return client;
}

std::shared_ptr<HttpTask> HttpClient::download(HttpRequest request, Completion completion, DownloadReporter report) {
    return begin(std::move(request), std::move(completion), {}, {}, std::move(report));
}

std::shared_ptr<HttpTask> HttpClient::start(HttpRequest request, Completion completion, Progress uploadProgress,
                                            Progress downloadProgress) {
    return begin(std::move(request), std::move(completion), std::move(uploadProgress), std::move(downloadProgress), {});
}

std::shared_ptr<HttpTask> HttpClient::begin(HttpRequest request, Completion completion, Progress uploadProgress,
                                            Progress downloadProgress, DownloadReporter report) {
    {
        std::lock_guard lock(observerMutex());
        if (observerSlot()) observerSlot()(request);
    }
    std::uint64_t id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextId++;
    }
    auto gate = std::make_shared<CancelGate>();
    auto handle = std::make_shared<TaskHandle>(impl_, id, gate);
    auto failNow = [&](Error e) {
        if (completion) postToMain([fn = std::move(completion), e] { fn(HttpResponse{}, e); });
        return handle;
    };
    auto parts = parseUrl(request.url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https"))
        return failNow(netError(kNetErrorBadUrl, "Not an HTTP URL: " + request.url));
    auto target = NetworkMap::shared().connectTarget(parts->host, parts->port, "HTTP");
    if (target.error) return failNow(*target.error);
    if (request.file) {
        struct stat st {};
        if (::stat(request.file->filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return failNow(netError(kNetErrorFile, "Cannot read " + request.file->filePath));
    }

    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->gate = gate;
    double scale = timeoutScale().load();
    t->idleTimeout = std::chrono::duration_cast<SteadyClock::duration>(request.timeout * scale);
    if (t->idleTimeout <= SteadyClock::duration::zero()) t->idleTimeout = std::chrono::milliseconds(1);
    t->request = std::move(request);
    t->completion = std::move(completion);
    t->uploads = progressSlot(std::move(uploadProgress));
    t->downloads = progressSlot(std::move(downloadProgress));
    if (report) t->reports = std::make_shared<ReportSlot<DownloadReport>>(std::move(report));
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return handle;  // the process is ending: dropped, as its completion would be
    impl_->incoming.push_back(std::move(t));
    impl_->activeCountShared++;
    impl_->wake();
    return handle;
}

void HttpClient::cancelAll() {
    std::unique_lock lock(impl_->mutex);
    impl_->cancelEverything = true;
    impl_->wake();
    impl_->idle.wait_for(lock, std::chrono::seconds(5), [&] {
        return !impl_->busy && impl_->activeCountShared == 0 && impl_->incoming.empty() && !impl_->cancelEverything;
    });
}

std::size_t HttpClient::activeCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->activeCountShared;
}

void HttpClient::setTimeoutScale(double scale) { timeoutScale() = scale > 0 ? scale : 1.0; }

void HttpClient::setObserver(Observer observer) {
    std::lock_guard lock(observerMutex());
    observerSlot() = std::move(observer);
}

// ---- HttpSession

HttpSession::HttpSession(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

void HttpSession::setDefaultHeader(const std::string& name, const std::string& value) {
    for (auto& [k, v] : headers_) {
        if (lowerAscii(k) == lowerAscii(name)) {
            v = value;
            return;
        }
    }
    headers_.emplace_back(name, value);
}

std::string HttpSession::urlFor(const std::string& pathOrUrl) const {
    if (pathOrUrl.find("://") != std::string::npos || baseUrl_.empty()) return pathOrUrl;
    if (pathOrUrl.empty()) return baseUrl_;
    bool baseSlash = baseUrl_.back() == '/';
    bool pathSlash = pathOrUrl.front() == '/';
    if (baseSlash && pathSlash) return baseUrl_ + pathOrUrl.substr(1);
    if (!baseSlash && !pathSlash) return baseUrl_ + "/" + pathOrUrl;
    return baseUrl_ + pathOrUrl;
}

std::shared_ptr<HttpTask> HttpSession::send(HttpRequest request, HttpClient::Completion completion,
                                            HttpClient::Progress uploadProgress,
                                            HttpClient::Progress downloadProgress) {
    request.url = urlFor(request.url);
    HttpHeaders merged = headers_;
    for (auto& h : request.headers) merged.push_back(std::move(h));
    request.headers = std::move(merged);
    request.timeout = timeout_;
    return HttpClient::shared().start(std::move(request), std::move(completion), std::move(uploadProgress),
                                      std::move(downloadProgress));
}

std::shared_ptr<HttpTask> HttpSession::get(const std::string& path,
                                           const std::vector<std::pair<std::string, std::string>>& query,
                                           HttpClient::Completion completion) {
    HttpRequest r;
    r.url = path;
    if (!query.empty()) {
        r.url += r.url.find('?') == std::string::npos ? '?' : '&';
        r.url += PercentEncoding::queryString(query);
    }
    return send(std::move(r), std::move(completion));
}

std::shared_ptr<HttpTask> HttpSession::sendBody(const std::string& method, const std::string& path, std::string body,
                                                const std::string& contentType, HttpClient::Completion completion) {
    HttpRequest r;
    r.method = method;
    r.url = path;
    r.body = std::move(body);
    if (!contentType.empty()) r.headers.emplace_back("Content-Type", contentType);
    return send(std::move(r), std::move(completion));
}

std::shared_ptr<HttpTask> HttpSession::post(const std::string& path, std::string body, const std::string& contentType,
                                            HttpClient::Completion completion) {
    return sendBody("POST", path, std::move(body), contentType, std::move(completion));
}

std::shared_ptr<HttpTask> HttpSession::put(const std::string& path, std::string body, const std::string& contentType,
                                           HttpClient::Completion completion) {
    return sendBody("PUT", path, std::move(body), contentType, std::move(completion));
}

}  // namespace platform
