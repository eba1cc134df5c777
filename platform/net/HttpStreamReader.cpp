#include "platform/net/HttpStreamReader.h"

#include <pthread.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <curl/curl.h>

#include "platform/net/CurlConnectGuard.h"
#include "platform/net/NetworkMap.h"

namespace platform {

using StreamClock = std::chrono::steady_clock;

// One answer of the server: the easy handle and what was judged of its head.
struct HttpStreamReader::Transfer {
    HttpStreamReader* reader = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    CurlConnectGuard guard;
    std::int64_t start = 0;     // the first byte asked for
    std::int64_t skip = 0;      // bytes to pass over (a 200 answer to a Range request)
    std::int64_t expected = -1; // body bytes this answer announces
    std::int64_t got = 0;       // body bytes of this answer so far
    std::int64_t fresh = 0;     // of them, those the cache did not hold before
    bool retry = false;         // a try after a cut
    bool begun = false;         // a byte of the answer (its head) came
    bool decided = false;
    bool refused = false;             // past the reach of a server that ignores Range: no verdict
    std::optional<Error> localError;  // set by callbacks (the guard, a judged answer)
    StreamClock::time_point lastActivity;  // on the options' clock: set at the start, then by each byte of the answer
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

namespace {

std::string bytesText(std::int64_t n) { return std::to_string(n) + " bytes"; }

std::string durationText(std::chrono::milliseconds d) {
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " s" : std::to_string(d.count()) + " ms";
}

// "bytes A-B/TOTAL" (TOTAL may be "*").
bool parseContentRange(const std::string& text, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
    long long a = 0, b = 0;
    char rest[32] = {};
    if (std::sscanf(text.c_str(), "bytes %lld-%lld/%31s", &a, &b, rest) != 3 || a < 0 || b < a) return false;
    first = a;
    last = b;
    if (std::strcmp(rest, "*") == 0) {
        total = -1;
        return true;
    }
    char* end = nullptr;
    long long t = std::strtoll(rest, &end, 10);
    if (!end || *end != '\0' || t <= b) return false;
    total = t;
    return true;
}

}  // namespace

// The transfer's callbacks, on the reader's thread.
struct TransferCallbacks {
    // A line of the answer's head: the server has begun to answer.
    static std::size_t onHeader(char*, std::size_t size, std::size_t n, void* userp) {
        auto* t = static_cast<HttpStreamReader::Transfer*>(userp);
        std::lock_guard lock(t->reader->mutex_);
        t->begun = true;
        t->lastActivity = t->reader->now();
        return size * n;
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t n, void* userp) {
        auto* t = static_cast<HttpStreamReader::Transfer*>(userp);
        HttpStreamReader& r = *t->reader;
        std::size_t bytes = size * n;
        std::size_t answer = bytes;
        {
            std::lock_guard lock(r.mutex_);
            t->begun = true;
            t->lastActivity = r.now();
            if (r.stopping_ || r.restart_ || r.error_) return 0;  // the thread drops this transfer
            if (!t->decided && !decide(*t)) {
                if (!t->refused) r.fail(*t->localError);
                r.arrived_.notify_all();
                return 0;
            }
            if (t->skip > 0) {
                // Bytes before the one asked for count as thrown away; those the cache lacks are
                // kept where it has room (such a server may never send them otherwise).
                const std::size_t passed = std::size_t(std::min<std::int64_t>(t->skip, std::int64_t(bytes)));
                r.put(t->start - t->skip, data, passed, false);
                t->skip -= std::int64_t(passed);
                t->got += std::int64_t(passed);
                r.received_ += std::int64_t(passed);
                r.discarded_ += std::int64_t(passed);
                (t->retry ? r.discardedOnTries_ : r.discardedWithoutProgress_) += std::int64_t(passed);
                if (r.unplayed() >= r.options_.mostReadWithoutProgress) {
                    t->localError = r.unplayedError();
                    r.fail(*t->localError);
                    r.arrived_.notify_all();
                    return 0;
                }
                data += passed;
                bytes -= passed;
                if (bytes == 0) return answer;
            } else if (!r.roomBefore(r.fetchPosition_)) {
                r.paused_ = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            if (t->expected >= 0 && t->got + std::int64_t(bytes) > t->expected) {
                t->localError = netError(kNetErrorTransport, "The server sent more than the " + bytesText(t->expected) +
                                                                 " its answer announced.");
                r.fail(*t->localError);
                r.arrived_.notify_all();
                return 0;
            }
            if (r.length_ >= 0 && r.fetchPosition_ + std::int64_t(bytes) > r.length_) {
                t->localError = netError(kNetErrorTransport, "The server sent more than the " + bytesText(r.length_) +
                                                                 " of the video.");
                r.fail(*t->localError);
                r.arrived_.notify_all();
                return 0;
            }
            if (r.length_ < 0 && r.fetchPosition_ + std::int64_t(bytes) > r.options_.largestFile) {
                t->localError = netError(kNetErrorTransport, "The video is longer than the player takes (" +
                                                                 bytesText(r.options_.largestFile) + ").");
                r.fail(*t->localError);
                r.arrived_.notify_all();
                return 0;
            }
            t->got += std::int64_t(bytes);
            t->fresh += r.store(data, bytes);
            // The link carries again; bytes the cache held already say nothing of it.
            if (t->fresh >= r.options_.blockBytes) r.tries_ = 0;
        }
        r.arrived_.notify_all();
        r.notify();
        return answer;
    }

    // Under the reader's lock: the answer's head, judged at its first body byte.
    static bool decide(HttpStreamReader::Transfer& t) {
        HttpStreamReader& r = *t.reader;
        t.decided = true;
        long code = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
        curl_off_t contentLength = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
        std::int64_t total = -1;
        if (code == 206) {
            curl_header* h = nullptr;
            std::string range;
            if (curl_easy_header(t.easy, "Content-Range", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h && h->value)
                range = h->value;
            std::int64_t first = 0, last = 0;
            if (range.empty() && t.start == 0) {
                // A 206 without a range (a stream without a length): the body from the start.
                t.expected = contentLength;
                total = contentLength;
            } else if (!parseContentRange(range, first, last, total) || first != t.start) {
                t.localError = netError(kNetErrorTransport, "The server sent another range of the video: \"" + range +
                                                                "\" for bytes from " + std::to_string(t.start) + ".");
                return false;
            } else {
                t.expected = last - first + 1;
            }
            if (!range.empty() && contentLength >= 0 && contentLength != t.expected) {
                t.localError = netError(kNetErrorTransport, "The server's answer does not match its length: " +
                                                                bytesText(contentLength) + " for the range \"" + range + "\".");
                return false;
            }
        } else if (code == 200) {
            // Every request asks for a range: a server that answers from the start ignores Range.
            r.rangeIgnored_ = true;
            if (t.start > r.options_.cacheBytes) {
                // Reaching a far position would mean reading and throwing away all before it: reads
                // there fail, all else plays (a demultiplexer may look there past the media data of
                // a file of no known length; a seek there is refused).
                t.localError = r.reachError(t.start);
                t.refused = true;
                r.outOfReachError_ = t.localError;
                return false;
            }
            t.skip = t.start;
            t.expected = contentLength;
            total = contentLength;
        } else {
            t.localError = netError(kNetErrorBadStatus, "The server answered " + std::to_string(code) + " for the video.");
            return false;
        }
        if (total >= 0) {
            if (r.length_ >= 0 && total != r.length_) {
                t.localError = netError(kNetErrorTransport, "The video's length changed from " + bytesText(r.length_) +
                                                                " to " + bytesText(total) + ".");
                return false;
            }
            r.length_ = total;
        }
        r.answered_ = true;
        return true;
    }
};

HttpStreamReader::HttpStreamReader(std::string url) : HttpStreamReader(std::move(url), Options{}) {}

HttpStreamReader::HttpStreamReader(std::string url, Options options)
    : url_(std::move(url)), options_(options) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
}

HttpStreamReader::~HttpStreamReader() {
    stop();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpStreamReader::setListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void HttpStreamReader::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "http-stream");
        run();
    });
}

void HttpStreamReader::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_ = false;
    }
    arrived_.notify_all();
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void HttpStreamReader::notify() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

std::int64_t HttpStreamReader::firstMissingFrom(std::int64_t offset) const {
    const std::int64_t block = options_.blockBytes;
    for (std::int64_t index = offset / block;; ++index) {
        auto it = blocks_.find(index);
        const std::int64_t filled = it == blocks_.end() ? 0 : std::int64_t(it->second.size());
        if (filled < block) {
            const std::int64_t at = index * block + filled;
            return length_ >= 0 ? std::min(at, length_) : at;
        }
    }
}

bool HttpStreamReader::comingSoon(std::int64_t offset) const {
    // Within a block of the transfer it is cheaper to wait than to ask again.
    const std::int64_t near = options_.blockBytes;
    return fetchPosition_ >= 0 && !restart_ && fetchPosition_ <= offset && offset - fetchPosition_ < near;
}

StreamClock::time_point HttpStreamReader::now() const { return options_.clock ? options_.clock() : StreamClock::now(); }

std::int64_t HttpStreamReader::keptBehind() const {
    return std::min<std::int64_t>(std::int64_t(2) << 20, options_.cacheBytes / 8);
}

std::int64_t HttpStreamReader::keptFrom() const {
    // What is kept starts at the playing position, or at the replay position where that lies
    // before it. The playing position is an estimate and the player reads ahead of it. When it
    // lies more than half the cache behind, what is kept starts half the cache behind the reading
    // position, so the transfer never waits on it. An estimate that is late (set from a busy
    // thread) then still keeps the picture's range, where starting at the reading position
    // dropped it.
    std::int64_t playing = playingPosition_;
    if (replayPosition_ >= 0 && (playing < 0 || replayPosition_ < playing)) playing = replayPosition_;
    if (playing < 0 || playing > position_) return position_;
    return std::max(playing, position_ - options_.cacheBytes / 2);
}

bool HttpStreamReader::roomBefore(std::int64_t offset) const {
    // The bytes a read waits for always come.
    return offset <= position_ ||
           offset - keptFrom() < options_.cacheBytes - keptBehind() - 2 * options_.blockBytes;
}

bool HttpStreamReader::wantsTransfer(StreamClock::time_point at) const {
    if (error_ || stopping_) return false;
    if (retryAt_ && at < *retryAt_) return false;
    const std::int64_t next = firstMissingFrom(position_);
    if (length_ >= 0 && next >= length_) return false;
    if (outOfReach(position_)) return false;
    return roomBefore(next);
}

bool HttpStreamReader::outOfReach(std::int64_t offset) const {
    if (!rangeIgnored_) return false;
    // The bytes the running transfer brings next are in reach wherever they lie.
    const std::int64_t next = firstMissingFrom(offset);
    return next > options_.cacheBytes && (length_ < 0 || next < length_) && !comingSoon(next);
}

Error HttpStreamReader::reachError(std::int64_t offset) const {
    return netError(kNetErrorTransport, "The server sends the video only from its start: reaching byte " +
                                            std::to_string(offset) + " would mean throwing away more than the " +
                                            bytesText(options_.cacheBytes) + " the player skips.");
}

HttpStreamReader::Blocks::iterator HttpStreamReader::evictable(std::int64_t writing) {
    if (blocks_.empty()) return blocks_.end();
    const std::int64_t block = options_.blockBytes;
    const std::int64_t kept = keptFrom() / block;
    const std::int64_t keptBack = std::max<std::int64_t>(0, keptFrom() - keptBehind()) / block;
    const std::int64_t reading = position_ / block;
    const auto first = blocks_.begin();
    const auto last = std::prev(blocks_.end());
    if (first->first < keptBack) return first;                             // behind, past the kept bit
    if (last->first > std::max(writing, reading)) return last;            // past the transfer
    if (first->first < kept) return first;                                 // the kept bit behind
    const auto nearest = blocks_.lower_bound(writing);                     // the read-ahead, last first
    if (nearest != blocks_.begin() && std::prev(nearest)->first > reading) return std::prev(nearest);
    return blocks_.end();
}

void HttpStreamReader::fail(Error error) {
    if (!error_) error_ = std::move(error);
    waiting_ = false;
    retryAt_.reset();
}

void HttpStreamReader::cutOff(Error error) {
    if (tries_ < int(options_.retryWaits.size())) {
        retryAt_ = now() + options_.retryWaits[std::size_t(tries_)];
        ++tries_;
        return;
    }
    if (tries_ > 0) {
        if (!error.description.empty() && error.description.back() != '.') error.description += '.';
        error.description += " Asked for again " + std::to_string(tries_) + " times.";
    }
    fail(std::move(error));
}

std::optional<Error> HttpStreamReader::silenceCut(const Transfer& t, StreamClock::time_point at) const {
    if (paused_) return std::nullopt;  // a pause of ours is no silent server
    // A server that stopped sending without closing is found while playing waits, long before
    // the idle time-out would find it; one that has not begun to answer gets a slow link's time.
    const auto silent = at - std::max(t.lastActivity, waitingSince_);
    if (waiting_ && t.begun && silent > options_.readSilence)
        return netError(kNetErrorTimedOut, "The video's server sent nothing for " + durationText(options_.readSilence) +
                                               " while its bytes were awaited.");
    if (waiting_ && !t.begun && silent > options_.answerTimeout)
        return netError(kNetErrorTimedOut,
                        "The video's server did not answer within " + durationText(options_.answerTimeout) + ".");
    if (at - t.lastActivity > options_.idleTimeout)
        return netError(kNetErrorTimedOut,
                        "The video's server sent nothing for " + durationText(options_.idleTimeout) + ".");
    return std::nullopt;
}

Error HttpStreamReader::unplayedError() const {
    std::string text = "The server sent " + bytesText(unplayed()) + " without anything to play in them";
    if (thrownAway() > 0) text += ", " + bytesText(thrownAway()) + " of them thrown away before the bytes asked for";
    return netError(kNetErrorTransport, text + ".");
}

std::int64_t HttpStreamReader::put(std::int64_t offset, const char* data, std::size_t size, bool evict) {
    const std::int64_t blockBytes = options_.blockBytes;
    std::int64_t fresh = 0;
    while (size > 0) {
        const std::int64_t index = offset / blockBytes;
        const std::int64_t inBlock = offset % blockBytes;
        std::size_t take = std::size_t(std::min<std::int64_t>(std::int64_t(size), blockBytes - inBlock));
        auto it = blocks_.find(index);
        if (it == blocks_.end() && inBlock == 0) {
            while (evict && cached_ + blockBytes > options_.cacheBytes) {
                const auto victim = evictable(index);
                if (victim == blocks_.end()) break;
                cached_ -= std::int64_t(victim->second.size());
                blocks_.erase(victim);
            }
            if (evict || cached_ + blockBytes <= options_.cacheBytes) {
                it = blocks_.emplace(index, std::vector<std::uint8_t>()).first;
                it->second.reserve(std::size_t(blockBytes));
            }
        }
        // A block takes the bytes that follow what it holds; those it holds already are passed
        // over, and a block holding less than this offset takes nothing after the gap.
        const std::int64_t filled = it == blocks_.end() ? -1 : std::int64_t(it->second.size());
        if (filled == inBlock) {
            it->second.insert(it->second.end(), data, data + take);
            cached_ += std::int64_t(take);
            fresh += std::int64_t(take);
        } else if (filled > inBlock) {
            take = std::min<std::size_t>(take, std::size_t(filled - inBlock));
        }
        offset += std::int64_t(take);
        data += take;
        size -= take;
    }
    return fresh;
}

std::int64_t HttpStreamReader::store(const char* data, std::size_t size) {
    const std::int64_t fresh = put(fetchPosition_, data, size, true);
    received_ += std::int64_t(size);
    fetchPosition_ += std::int64_t(size);
    waiting_ = false;
    return fresh;
}

int HttpStreamReader::read(std::uint8_t* buffer, int size, std::chrono::milliseconds wait) {
    if (size <= 0) return 0;
    const auto deadline = StreamClock::now() + wait;
    bool changed = false;
    int answer = 0;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_) {
                answer = kStopped;
                break;
            }
            if (outOfReachSeek_) {
                answer = kFailed;
                break;
            }
            if (length_ >= 0 && position_ >= length_) {
                answer = kEnd;
                break;
            }
            if (unplayed() >= options_.mostReadWithoutProgress) {
                // Bytes that never turn into something to play: no more of them.
                fail(unplayedError());
                curl_multi_wakeup(static_cast<CURLM*>(multi_));
                changed = true;
                answer = kFailed;
                break;
            }
            const std::int64_t blockBytes = options_.blockBytes;
            auto it = blocks_.find(position_ / blockBytes);
            const std::int64_t inBlock = position_ % blockBytes;
            if (it != blocks_.end() && std::int64_t(it->second.size()) > inBlock) {
                const int n = int(std::min({std::int64_t(size), std::int64_t(it->second.size()) - inBlock,
                                            options_.mostReadWithoutProgress - unplayed()}));
                std::memcpy(buffer, it->second.data() + inBlock, std::size_t(n));
                position_ += n;
                readWithoutProgress_ += n;
                changed = waiting_;
                waiting_ = false;
                answer = n;
                if (paused_ && roomBefore(fetchPosition_)) curl_multi_wakeup(static_cast<CURLM*>(multi_));
                break;
            }
            if (error_ || outOfReach(position_)) {
                if (!error_) outOfReachError_ = reachError(firstMissingFrom(position_));
                answer = kFailed;
                break;
            }
            if (!comingSoon(position_)) {
                restart_ = fetchPosition_ >= 0;
                curl_multi_wakeup(static_cast<CURLM*>(multi_));
            }
            if (!waiting_) {
                waiting_ = true;
                waitingSince_ = now();
                lock.unlock();
                notify();
                lock.lock();
                continue;
            }
            if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) break;
        }
    }
    if (changed) notify();
    return answer;
}

void HttpStreamReader::setPlayingPosition(std::int64_t offset) {
    std::lock_guard lock(mutex_);
    playingPosition_ = offset;
}

void HttpStreamReader::setReplayPosition(std::int64_t offset) {
    std::lock_guard lock(mutex_);
    replayPosition_ = offset;
}

void HttpStreamReader::noteProgress() {
    std::lock_guard lock(mutex_);
    readWithoutProgress_ = 0;
    discardedWithoutProgress_ = 0;
}

bool HttpStreamReader::seek(std::int64_t offset) {
    {
        std::lock_guard lock(mutex_);
        if (offset < 0 || (length_ >= 0 && offset > length_)) return false;
        // Where no answer could bring the bytes, reads fail until the next seek; the reading
        // position, and with it the cache and the running transfer, stay as they were.
        outOfReachSeek_.reset();
        if (firstMissingFrom(offset) <= offset && outOfReach(offset)) {
            outOfReachSeek_ = offset;
            outOfReachError_ = reachError(offset);
            return true;
        }
        position_ = offset;
        // Not here and not about to come: the transfer starts again there at once.
        const bool missing = firstMissingFrom(offset) <= offset && (length_ < 0 || offset < length_);
        if (missing && fetchPosition_ >= 0 && !comingSoon(offset)) restart_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return true;
}

std::int64_t HttpStreamReader::length(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, wait, [this] { return answered_ || error_ || stopping_; });
    return length_;
}

HttpStreamReader::State HttpStreamReader::state() const {
    std::lock_guard lock(mutex_);
    State s;
    s.length = length_;
    s.position = outOfReachSeek_.value_or(position_);
    s.received = received_;
    s.discarded = discarded_;
    s.outOfReachError = outOfReachError_;
    s.cached = cached_;
    // A transfer that ran less than 50 ms in all counts as that long: a fast link (a small cache
    // filled at once) has a rate, one it surely reaches, rather than none.
    s.bytesPerSecond = received_ > 0 ? double(received_) / std::max(activeSeconds_, 0.05) : 0;
    s.waiting = waiting_;
    s.transferring = fetchPosition_ >= 0;
    s.requests = requests_;
    s.retries = tries_;
    s.retrying = retryAt_.has_value();
    s.error = error_;
    s.nothingMoreComes = error_ || outOfReachSeek_ || outOfReach(position_);
    for (const auto& [index, block] : blocks_) {
        if (block.empty()) continue;
        const std::int64_t start = index * options_.blockBytes;
        const std::int64_t end = start + std::int64_t(block.size());
        if (!s.loaded.empty() && s.loaded.back().end == start)
            s.loaded.back().end = end;
        else
            s.loaded.push_back({start, end});
    }
    return s;
}

// The transfer's request from its start to the end, added to the reader's multi handle.
void HttpStreamReader::startTransfer(Transfer& t) {
    CURL* e = curl_easy_init();
    t.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    t.guard.apply(e, t.localError);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TransferCallbacks::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TransferCallbacks::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(options_.idleTimeout.count()));
    // A block at a time at most, so a full cache pauses the transfer before it must drop a block
    // that is still to be read.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(std::clamp<std::int64_t>(options_.blockBytes, 1024, 64 * 1024)));
    t.headers = curl_slist_append(t.headers, ("Range: bytes=" + std::to_string(t.start) + "-").c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
}

void HttpStreamReader::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::unique_ptr<Transfer> t;
    auto last = StreamClock::now();
    auto drop = [&] {
        if (!t) return;
        curl_multi_remove_handle(multi, t->easy);
        t.reset();
    };
    for (;;) {
        bool unpause = false, added = false, changed = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            const auto wall = StreamClock::now();
            if (t && !paused_) activeSeconds_ += std::chrono::duration<double>(wall - last).count();
            last = wall;
            if (t && (restart_ || error_)) {
                // A seek elsewhere, or an error found by a read.
                curl_multi_remove_handle(multi, t->easy);
                t.reset();
                fetchPosition_ = -1;
                paused_ = false;
            }
            restart_ = false;
            if (t && paused_ && roomBefore(fetchPosition_)) {
                paused_ = false;
                unpause = true;
            }
            // One look at the clock a turn: all below is judged by the same time.
            const auto at = now();
            if (t && paused_) t->lastActivity = at;  // a pause of ours is no idle server
            if (auto silent = t ? silenceCut(*t, at) : std::nullopt) {
                curl_multi_remove_handle(multi, t->easy);
                t.reset();
                fetchPosition_ = -1;
                cutOff(std::move(*silent));
                changed = true;
            }
            if (!t && wantsTransfer(at)) {
                retryAt_.reset();
                t = std::make_unique<Transfer>();
                t->reader = this;
                t->start = firstMissingFrom(position_);
                t->retry = tries_ > 0;
                t->lastActivity = at;  // its silence counts from now, connecting included
                fetchPosition_ = t->start;
                ++requests_;
                added = true;
            }
        }
        // A transfer started is a change too (its state tells it).
        if (changed || added) {
            arrived_.notify_all();
            notify();
        }
        if (added) startTransfer(*t);
        if (unpause && t) curl_easy_pause(t->easy, CURLPAUSE_CONT);
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE || !t || msg->easy_handle != t->easy) continue;
            finish(*t, msg->data.result);
            drop();
            arrived_.notify_all();
            notify();
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    drop();
}

void HttpStreamReader::finish(Transfer& t, int code) {
    const auto result = static_cast<CURLcode>(code);
    std::lock_guard lock(mutex_);
    const std::int64_t end = fetchPosition_;
    fetchPosition_ = -1;
    paused_ = false;
    if (restart_ || stopping_ || t.refused) return;  // dropped by us: no verdict
    if (t.localError) {
        fail(*t.localError);
        return;
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if ((result == CURLE_OK || result == CURLE_PARTIAL_FILE) && !t.decided) {
        // No body byte reached us (none came, or the answer was cut first): judge the head alone.
        TransferCallbacks::decide(t);
        if (t.refused) return;
        if (t.localError) {
            fail(*t.localError);
            return;
        }
    }
    if (result == CURLE_OK || result == CURLE_PARTIAL_FILE) {
        if (result == CURLE_PARTIAL_FILE && t.expected < 0) {
            curl_off_t announced = -1;
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            t.expected = announced;
        }
        if (t.expected >= 0 && t.got < t.expected) {
            cutOff(netError(kNetErrorTransport, "The server ended the video after " + bytesText(t.got) + " of the " +
                                                  bytesText(t.expected) + " it announced."));
            return;
        }
        if (result == CURLE_OK) {
            if (length_ < 0) length_ = end;  // an answer without a length ends the file
            answered_ = true;
            tries_ = 0;
            return;
        }
    }
    std::string text = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
    int c = kNetErrorTransport;
    if (result == CURLE_OPERATION_TIMEDOUT) c = kNetErrorTimedOut;
    else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) c = kNetErrorCannotConnect;
    else if (result == CURLE_URL_MALFORMAT) c = kNetErrorBadUrl;
    Error error = netError(c, "The video could not be loaded: " + text);
    // A broken link or a server that went away may come back; anything else will not.
    switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            cutOff(std::move(error));
            break;
        default:
            fail(std::move(error));
    }
}

}  // namespace platform
