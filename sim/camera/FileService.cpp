/*
 * Answers HTTP requests for files, finding each one through the lookup given at construction.
 * serve() decides status, range and headers and logs the request; streamBody() then installs a
 * provider that reads and sends the body in pieces after serve() has returned. Each request works
 * on its own copy of the faults, so a change does not reach bodies already under way. One mutex
 * guards the faults, the log and the two flags, and one condition variable wakes paused bodies on
 * stop() or releaseStalls().
 */
#include "sim/camera/FileService.h"

#include <httplib.h>

#include <algorithm>
#include <memory>

#include "sim/camera/FileContent.h"

namespace sim {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

std::string contentTypeFor(const std::string& path) {
    std::string lower = path;
    // The cast matters because tolower is undefined for negative char values, which bytes outside
    // ASCII can have.
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto ends = [&](const char* ext) {
        const std::string e = ext;
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".mp4") || ends(".mov")) return "video/mp4";
    return "application/octet-stream";
}

// "bytes=S-" or "bytes=S-E" (one range); nothing for other forms.
std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> parseRange(const std::string& header) {
    if (header.rfind("bytes=", 0) != 0) return std::nullopt;
    const std::string value = header.substr(6);
    const auto dash = value.find('-');
    // A dash at 0 is the suffix form "bytes=-500". Like a list of ranges it counts as no range,
    // and serve() then sends the whole file with 200.
    if (dash == std::string::npos || dash == 0 || value.find(',') != std::string::npos) return std::nullopt;
    try {
        std::size_t used = 0;
        const std::int64_t start = std::stoll(value.substr(0, dash), &used);
        // stoll stops quietly at the first character that is no digit, so the count has to match:
        // for "12x-" it used 2 while the dash is at 3.
        if (used != dash || start < 0) return std::nullopt;
        const std::string tail = value.substr(dash + 1);
        if (tail.empty()) return std::make_pair(start, std::optional<std::int64_t>());
        const std::int64_t end = std::stoll(tail, &used);
        if (used != tail.size() || end < start) return std::nullopt;
        return std::make_pair(start, std::optional<std::int64_t>(end));
    } catch (...) {
        // stoll throws when there is no number or it does not fit 64 bits; such a header is
        // treated like no range.
        return std::nullopt;
    }
}

}  // namespace

FileService::FileService(Lookup lookup) : lookup_(std::move(lookup)) {}

std::string FileService::servedPath(const std::string& fpath) {
    std::string p = fpath;
    std::replace(p.begin(), p.end(), '\\', '/');
    // Drops the first two characters whatever they are; a shorter path becomes an empty string.
    return p.size() >= 2 ? p.substr(2) : std::string();
}

DownloadFaults FileService::faultsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // An entry for the path replaces the "*" entry as a whole; the two are not merged.
    if (auto it = faults_.find(path); it != faults_.end()) return it->second;
    if (auto it = faults_.find("*"); it != faults_.end()) return it->second;
    return {};
}

std::size_t FileService::record(DownloadRecord r) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(r));
    // The position serves as the handle by which a running body keeps its entry up to date.
    return log_.size() - 1;
}

void FileService::update(std::size_t index, const std::function<void(DownloadRecord&)>& change) {
    std::lock_guard lock(mutex_);
    // clearLog() may have emptied the log while a body is still being sent, so the index is
    // checked.
    if (index < log_.size()) change(log_[index]);
}

bool FileService::pause(std::chrono::milliseconds d, bool stall) {
    std::unique_lock lock(mutex_);
    // The wait gives up the mutex, so other requests and control calls go on meanwhile. Running
    // out of time and a released stall both return true; only stop() gives false.
    stopping_.wait_for(lock, d, [&] { return stopped_ || (stall && stallsReleased_); });
    return !stopped_;
}

bool FileService::serve(const httplib::Request& req, httplib::Response& res) {
    // Returns before the response is touched, so the caller can still answer the request in
    // another way.
    if ((req.method != "GET" && req.method != "HEAD") || req.path == "/" || req.path.empty()) return false;
    const std::string rangeHeader = req.get_header_value("Range");
    // The route decides about ranges itself (faults included), so the library must not slice
    // the body again: its parsed ranges are dropped (the request object is the server's own).
    const_cast<httplib::Request&>(req).ranges.clear();
    const bool thumbnail = req.has_param("cmd") && req.get_param_value("cmd") == "4001";

    bool card = true;
    // The lookup clears card through the reference when there is none; that and an unknown path
    // get the same 404.
    std::optional<CameraFile> file = lookup_(req.path, card);
    DownloadRecord entry{req.method, req.target, rangeHeader, 0, 0, false};
    auto answerText = [&](int status, const std::string& text) {
        res.status = status;
        res.set_content(text, "text/plain");
        entry.status = status;
        // A HEAD answer carries no body, so no bytes are counted for it.
        entry.bytesSent = req.method == "HEAD" ? 0 : std::int64_t(text.size());
        record(entry);
        return true;
    };
    if (!card || !file) return answerText(404, "Not Found");
    // Comes before the faults are looked up, so thumbnails are not affected by them.
    if (thumbnail) {
        const std::string jpeg = FileContent::thumbnailJpeg(*file);
        res.status = 200;
        res.set_content(jpeg, "image/jpeg");
        entry.status = 200;
        entry.bytesSent = std::int64_t(jpeg.size());
        record(entry);
        return true;
    }

    const DownloadFaults f = faultsFor(req.path);
    // A status fault wins over a body fault, and both answer before the Range header is
    // considered.
    if (f.status) return answerText(*f.status, "The camera answers " + std::to_string(*f.status) + ".");
    if (f.body) {
        res.set_header("Accept-Ranges", "bytes");
        return answerText(200, *f.body);
    }
    const std::int64_t size = file->size;
    std::int64_t start = 0, length = size;
    int status = 200;
    if (!rangeHeader.empty() && !f.ignoreRange) {
        auto range = parseRange(rangeHeader);
        // With a size of 1000, "bytes=1000-" gets 416 while "bytes=999-" gets the last byte. For
        // an empty file each valid range ends here.
        if (range && range->first >= size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("", "text/plain");
            entry.status = 416;
            record(entry);
            return true;
        }
        if (range) {
            start = range->first;
            // Range ends are inclusive and cut to the file: size 1000 with "bytes=900-2000" gives
            // last 999 and length 100.
            const std::int64_t last = std::min(range->second.value_or(size - 1), size - 1);
            length = last - start + 1;
            status = 206;
            // The fault changes only what the header claims; the body still begins at start.
            const std::int64_t claimed = f.rangeStart.value_or(start);
            res.set_header("Content-Range", "bytes " + std::to_string(claimed) + "-" +
                                                std::to_string(claimed + length - 1) + "/" + std::to_string(size));
        }
    }
    res.status = status;
    res.set_header("Accept-Ranges", "bytes");
    entry.status = status;
    // Logged before any body byte is sent; streamBody raises bytesSent through the index as it
    // goes.
    const std::size_t index = record(entry);
    if (req.method == "HEAD") {
        // No provider is installed for a HEAD, so the length a GET would have has to be set by
        // hand.
        res.set_header("Content-Length", std::to_string(length));
        return true;
    }

    streamBody(res, *file, f, start, length, index, contentTypeFor(req.path));
    return true;
}

// Streams length bytes of the file from start in pieces, paced and cut by the faults; the log
// entry at index counts the bytes as they go.
void FileService::streamBody(httplib::Response& res, const CameraFile& file, const DownloadFaults& f, std::int64_t start,
                             std::int64_t length, std::size_t index, const std::string& type) {
    // The provider's state lives as long as the library keeps the provider.
    struct Sending {
        std::int64_t sent = 0;
        std::string piece;
        bool stalled = false;
        std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    };
    // The provider is called once per piece and has to remember its progress. The state is shared
    // because the lambda gets copied, and the copies must agree on it.
    auto state = std::make_shared<Sending>();
    // The file, like the faults captured below, belongs to serve(), which has returned by the time
    // the body is sent.
    const CameraFile served = file;
    auto provide = [this, state, served, f, start, length, index](std::size_t, httplib::DataSink& sink) -> bool {
        Sending& s = *state;
        if (s.sent >= length) return true;
        std::int64_t want = std::min<std::int64_t>(kPiece, length - s.sent);
        // Pieces are shortened to stop exactly at the limit: with truncateAfter 100000 the body
        // goes as 65536 and 34464 bytes, and the next call breaks it off. A body no longer than
        // the limit ends normally and is not marked as cut.
        if (f.truncateAfter) {
            if (s.sent >= *f.truncateAfter) {
                update(index, [](DownloadRecord& r) { r.cut = true; });
                return false;
            }
            want = std::min(want, *f.truncateAfter - s.sent);
        }
        if (f.stallAfter && !s.stalled) {
            if (s.sent >= *f.stallAfter) {
                // Set before waiting, so the body stalls once and then goes on to its end.
                s.stalled = true;
                if (!pause(f.stallMs, true)) return false;
            } else {
                want = std::min(want, *f.stallAfter - s.sent);
            }
        }
        if (f.rate > 0) {
            // Pieces of a twentieth of a second keep the flow even: a rate of 1000 gives at most
            // 50 bytes at a time, and after 500 bytes the next piece is due 500 ms after the
            // start. Time is measured from the start, so a body that fell behind, for instance in
            // a stall, catches up without waiting.
            want = std::min<std::int64_t>(want, std::max<std::int64_t>(f.rate / 20, 1));
            // Sends as much as the rate allows since the body began.
            const auto due = s.began + std::chrono::microseconds(s.sent * 1000000 / f.rate);
            const auto now = std::chrono::steady_clock::now();
            // The cast rounds down, so one millisecond is added to avoid waking before the piece
            // is due.
            if (due > now && !pause(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                                    std::chrono::milliseconds(1)))
                return false;
        }
        s.piece.clear();
        FileContent::read(served, start + s.sent, std::size_t(want), s.piece);
        if (s.piece.empty()) return false;  // the file went away under us
        const auto n = std::int64_t(s.piece.size());
        // Counted before the write, so a client that has read every byte finds them counted.
        update(index, [n](DownloadRecord& r) { r.bytesSent += n; });
        if (!sink.write(s.piece.data(), s.piece.size())) {
            // The bytes did not go out, so the count made in advance is taken back.
            update(index, [n](DownloadRecord& r) { r.bytesSent -= n; });
            return false;
        }
        // Advances by what was read, which can be less than want when the source runs short.
        s.sent += n;
        return true;
    };
    if (f.noLength) {
        res.set_chunked_content_provider(type.c_str(), [provide, state, length](std::size_t offset, httplib::DataSink& sink) {
            // A chunked body has no length to tell the library where it ends, so done() has to say
            // so; with a known length the library stops by itself.
            if (state->sent >= length) {
                sink.done();
                return true;
            }
            return provide(offset, sink);
        });
    } else {
        res.set_content_provider(std::size_t(length), type.c_str(),
                                 [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return provide(offset, sink);
                                 });
    }
}

void FileService::setFaults(const std::string& path, std::optional<DownloadFaults> faults) {
    std::lock_guard lock(mutex_);
    if (faults) faults_[path] = *faults;
    else faults_.erase(path);
    // Any change of faults, even removing one, makes stalls wait again after releaseStalls().
    stallsReleased_ = false;
}

void FileService::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    stallsReleased_ = false;
}

void FileService::releaseStalls() {
    {
        // Changed under the mutex so that a thread about to wait cannot miss it between its check
        // and its sleep.
        std::lock_guard lock(mutex_);
        stallsReleased_ = true;
    }
    stopping_.notify_all();
}

std::vector<DownloadRecord> FileService::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void FileService::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void FileService::stop() {
    {
        std::lock_guard lock(mutex_);
        // Nothing here sets it back, so from now on pause() returns false at once and bodies that
        // need to wait are broken off.
        stopped_ = true;
    }
    stopping_.notify_all();
}

}  // namespace sim
