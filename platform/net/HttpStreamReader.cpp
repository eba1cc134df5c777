#include "platform/net/HttpStreamReader.h"

#include <pthread.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <curl/curl.h>

#include "platform/net/CurlConnectGuard.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/StreamAnswer.h"

namespace platform {

using StreamClock = std::chrono::steady_clock;

// One request and its answer: the easy handle and what was judged of its head.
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
    bool asking = false;        // beside the running transfer, its head not yet judged
    bool begun = false;         // a byte of the answer (its head) came
    bool decided = false;
    bool dropped = false;             // let go by the reader: no verdict
    bool refused = false;             // a whole file for a far range, with nothing beside it: no verdict
    std::optional<Error> localError;  // set by callbacks (the guard, a judged answer)
    StreamClock::time_point made;          // on the options' clock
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

// The error a transfer ended with, and whether a new try may mend it: a broken link or a server
// that went away may come back; anything else will not.
std::pair<Error, bool> endError(const char* errorBuffer, CURLcode result) {
    std::string text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    int c = kNetErrorTransport;
    if (result == CURLE_OPERATION_TIMEDOUT) c = kNetErrorTimedOut;
    else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) c = kNetErrorCannotConnect;
    else if (result == CURLE_URL_MALFORMAT) c = kNetErrorBadUrl;
    Error error = netError(c, "The video could not be loaded: " + text);
    switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {std::move(error), true};
        default:
            return {std::move(error), false};
    }
}

}  // namespace

// The transfers' callbacks, on the reader's thread.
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
        const std::size_t answer = bytes;
        std::size_t taken = 0;  // 0 drops this transfer (the loop removes it)
        {
            std::lock_guard lock(r.mutex_);
            taken = write(r, *t, data, bytes, answer);
        }
        r.arrived_.notify_all();
        r.notify();
        return taken;
    }

    // Under the reader's lock: the answer's bytes, its head judged at the first of them.
    static std::size_t write(HttpStreamReader& r, HttpStreamReader::Transfer& t, const char* data, std::size_t bytes,
                             std::size_t answer) {
        t.begun = true;
        t.lastActivity = r.now();
        if (r.stopping_ || r.error_ || t.dropped) return 0;
        if (!t.decided && !r.decide(t)) return 0;
        if (&t != r.running_.get()) return 0;
        auto failWith = [&](Error error) {
            t.localError = error;
            r.fail(std::move(error));
            return std::size_t(0);
        };
        if (t.skip > 0) {
            // Bytes before the one asked for count as thrown away; those the cache lacks are
            // kept where it has room (such a server may never send them otherwise).
            const std::size_t passed = std::size_t(std::min<std::int64_t>(t.skip, std::int64_t(bytes)));
            r.put(t.start - t.skip, data, passed, false);
            t.skip -= std::int64_t(passed);
            t.got += std::int64_t(passed);
            r.received_ += std::int64_t(passed);
            r.discarded_ += std::int64_t(passed);
            (t.retry ? r.discardedOnTries_ : r.discardedWithoutProgress_) += std::int64_t(passed);
            if (r.unplayed() >= r.options_.mostReadWithoutProgress) return failWith(r.unplayedError());
            data += passed;
            bytes -= passed;
            if (bytes == 0) return answer;
        } else if (!r.mayWrite(r.fetchPosition_, std::int64_t(bytes))) {
            r.paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (t.expected >= 0 && t.got + std::int64_t(bytes) > t.expected)
            return failWith(netError(kNetErrorTransport,
                                     "The server sent more than the " + bytesText(t.expected) + " its answer announced."));
        if (r.length_ >= 0 && r.fetchPosition_ + std::int64_t(bytes) > r.length_)
            return failWith(netError(kNetErrorTransport, "The server sent more than the " + bytesText(r.length_) +
                                                             " of the video."));
        if (r.length_ < 0 && r.fetchPosition_ + std::int64_t(bytes) > r.options_.largestFile)
            return failWith(netError(kNetErrorTransport, "The video is longer than the player takes (" +
                                                             bytesText(r.options_.largestFile) + ")."));
        t.got += std::int64_t(bytes);
        t.fresh += r.store(data, bytes);
        // The link carries again; bytes the cache held already say nothing of it.
        if (t.fresh >= r.options_.blockBytes) r.tries_ = 0;
        return answer;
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
    return fetchPosition_ >= 0 && fetchPosition_ <= offset && offset - fetchPosition_ < near;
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

bool HttpStreamReader::mayWrite(std::int64_t offset, std::int64_t bytes) const {
    if (!roomBefore(offset)) return false;
    if (!asking_ && !heldPosition_) return true;
    // While a new answer is awaited, what the cache holds stays: the way back, should the
    // answer not serve, is in it.
    const std::int64_t block = options_.blockBytes;
    std::int64_t fresh = 0;
    for (std::int64_t index = offset / block; index <= (offset + std::max<std::int64_t>(bytes, 1) - 1) / block; ++index)
        if (!blocks_.count(index)) fresh += block;
    return cached_ + fresh <= options_.cacheBytes;
}

bool HttpStreamReader::wantsTransfer(StreamClock::time_point at) const {
    if (error_ || stopping_ || refusedSeek_) return false;
    if (retryAt_ && at < *retryAt_) return false;
    const std::int64_t next = firstMissingFrom(position_);
    if (length_ >= 0 && next >= length_) return false;
    if (refusedFrom_ == next || refusedWithoutAsking(position_, at)) return false;
    return roomBefore(next);
}

bool HttpStreamReader::refusedWithoutAsking(std::int64_t offset, StreamClock::time_point at) const {
    if (!askFarAfter_ || at >= *askFarAfter_) return false;
    // The bytes the running transfer brings next are in reach wherever they lie.
    const std::int64_t next = firstMissingFrom(offset);
    return next > reach() && (length_ < 0 || next < length_) && !comingSoon(next);
}

std::int64_t HttpStreamReader::cutReach(const Transfer& t) const {
    // A transfer that brought less than a block of its own says nothing of how far reading
    // through may go (a held answer's byte, a try that brings old bytes again).
    return t.decided && t.fresh >= options_.blockBytes ? fetchPosition_ : -1;
}

std::int64_t HttpStreamReader::reach() const {
    if (!cutAt_) return options_.cacheBytes;
    return std::max(options_.cacheBytes, std::min(*cutAt_, options_.mostReadWithoutProgress - thrownAway()));
}

void HttpStreamReader::noteWholeFile() {
    ++wholeFileAnswers_;
    askFarAfter_ = now() + options_.farAskWait * (1 << std::min(wholeFileAnswers_ - 1, 8));
}

void HttpStreamReader::letGo(std::unique_ptr<Transfer>& transfer) {
    if (!transfer) return;
    transfer->dropped = true;
    letGo_.push_back(std::move(transfer));
}

void HttpStreamReader::letGoRunning() {
    letGo(running_);
    fetchPosition_ = -1;
    paused_ = false;
}

void HttpStreamReader::refuse(Error why) {
    letGo(asking_);
    outOfReachError_ = std::move(why);
    refusedSeek_ = position_;
    if (heldPosition_) position_ = *heldPosition_;
    heldPosition_.reset();
    askedSince_.reset();
    waiting_ = false;
    arrived_.notify_all();
}

HttpStreamReader::Transfer* HttpStreamReader::askAnew(StreamClock::time_point at) {
    if (!wanted_) return nullptr;
    wanted_ = false;
    const std::int64_t need = firstMissingFrom(position_);
    if (asking_ && asking_->start == need) return nullptr;  // asked already
    letGo(asking_);  // asked for another position: of no use now
    const bool missing = !error_ && !refusedSeek_ && need <= position_ && (length_ < 0 || need < length_) &&
                         !comingSoon(need) && !refusedWithoutAsking(position_, at);
    if (!missing) {
        heldPosition_.reset();
        askedSince_.reset();
        return nullptr;
    }
    if (!running_ || !running_->decided) {
        // Nothing that serves runs: the request is the transfer of its own (the loop makes it).
        letGoRunning();
        heldPosition_.reset();
        return nullptr;
    }
    asking_ = std::make_unique<Transfer>();
    asking_->reader = this;
    asking_->start = need;
    asking_->asking = true;
    asking_->made = asking_->lastActivity = at;
    if (!heldPosition_) heldPosition_ = position_;
    ++requests_;
    return asking_.get();
}

bool HttpStreamReader::decide(Transfer& t) {
    t.decided = true;
    if (t.asking && t.start != firstMissingFrom(position_)) {
        letGo(asking_);  // asked for a position reading has left: the loop asks anew
        return false;
    }
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t contentLength = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    curl_header* h = nullptr;
    std::string range;
    if (curl_easy_header(t.easy, "Content-Range", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h && h->value) range = h->value;
    const StreamAnswer a = StreamAnswer::judge(code, range, contentLength, t.start, reach(), length_);
    if (!t.asking) cutAt_.reset();
    if (a.verdict == StreamAnswer::Verdict::Dropped) {
        if (a.wholeFiles) noteWholeFile();
        if (t.asking) {
            refuse(*a.why);
            return false;
        }
        if (a.wholeFiles) {
            // Nothing to fall back on, and no answer reaches there: reads there fail, all else
            // plays (a demultiplexer may look there past the media data of a file of no known
            // length; a seek there is refused).
            t.refused = true;
            outOfReachError_ = a.why;
            refusedFrom_ = t.start;
            askedSince_.reset();
            letGoRunning();
            arrived_.notify_all();
            return false;
        }
        t.localError = a.why;
        fail(*a.why);
        return false;
    }
    if (a.verdict == StreamAnswer::Verdict::TakesOver && t.start > 0) {
        wholeFileAnswers_ = 0;  // a range served: far ranges are worth asking again
        askFarAfter_.reset();
    }
    if (t.asking) {
        // It serves the reading position: the running transfer gives way.
        letGoRunning();
        running_ = std::move(asking_);
        t.asking = false;
        heldPosition_.reset();
    }
    if (!answered_) firstAnswerWhole_ = code == 200;
    t.skip = a.verdict == StreamAnswer::Verdict::ReadsFromStart ? t.start : 0;
    t.expected = a.expected;
    if (a.length >= 0) length_ = a.length;
    fetchPosition_ = t.start;
    answered_ = true;
    askedSince_.reset();
    return true;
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
    askedSince_.reset();
    retryAt_.reset();
}

void HttpStreamReader::cutOff(Error error, std::int64_t at) {
    if (at > 0) cutAt_ = at;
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

std::optional<Error> HttpStreamReader::silenceCut(const Transfer& t, StreamClock::time_point at, bool awaited) const {
    if (&t == running_.get() && paused_) return std::nullopt;  // a pause of ours is no silent server
    // A server that stopped sending without closing is found while playing waits, long before
    // the idle time-out would find it; one that has not begun to answer gets a slow link's time.
    const auto silent = at - std::max(t.lastActivity, waitingSince_);
    if (awaited && waiting_ && t.begun && silent > options_.readSilence)
        return netError(kNetErrorTimedOut, "The video's server sent nothing for " + durationText(options_.readSilence) +
                                               " while its bytes were awaited.");
    if (awaited && waiting_ && !t.begun && silent > options_.answerTimeout)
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
            if (refusedSeek_) {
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
                if (paused_ && mayWrite(fetchPosition_, blockBytes)) curl_multi_wakeup(static_cast<CURLM*>(multi_));
                break;
            }
            const std::int64_t need = firstMissingFrom(position_);
            if (error_ || refusedFrom_ == need || refusedWithoutAsking(position_, now())) {
                if (!error_ && refusedFrom_ != need)
                    outOfReachError_ = StreamAnswer::reachError(need, reach());
                answer = kFailed;
                break;
            }
            if (!comingSoon(position_) && !(asking_ && asking_->start == need)) {
                wanted_ = true;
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
        refusedSeek_.reset();
        refusedFrom_.reset();
        const bool missing = firstMissingFrom(offset) <= offset && (length_ < 0 || offset < length_);
        // Within the far-range bound, reads fail until the next seek; the reading position, and
        // with it the cache and the running transfer, stay as they were.
        if (missing && refusedWithoutAsking(offset, now())) {
            refusedSeek_ = offset;
            outOfReachError_ = StreamAnswer::reachError(offset, reach());
            return true;
        }
        // Not here and not about to come: asked for at once, and until the answer serves, the
        // way back is where reading stands now.
        if (missing && !comingSoon(offset)) {
            if (!heldPosition_) heldPosition_ = position_;
            askedSince_ = now();
        } else {
            heldPosition_.reset();
            askedSince_.reset();
        }
        position_ = offset;
        wanted_ = true;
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
    s.position = refusedSeek_.value_or(position_);
    s.received = received_;
    s.discarded = discarded_;
    s.firstAnswerWhole = firstAnswerWhole_;
    s.outOfReachError = outOfReachError_;
    s.cached = cached_;
    // A transfer that ran less than 50 ms in all counts as that long: a fast link (a small cache
    // filled at once) has a rate, one it surely reaches, rather than none.
    s.bytesPerSecond = received_ > 0 ? double(received_) / std::max(activeSeconds_, 0.05) : 0;
    s.waiting = waiting_;
    s.transferring = fetchPosition_ >= 0;
    const auto at = now();
    const std::int64_t need = firstMissingFrom(position_);
    s.asking = askedSince_ && at - *askedSince_ < options_.askGrace;
    s.requests = requests_;
    s.retries = tries_;
    s.retrying = retryAt_.has_value();
    s.error = error_;
    s.nothingMoreComes = error_ || refusedSeek_ || refusedFrom_ == need || refusedWithoutAsking(position_, at);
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

bool HttpStreamReader::takeTurn(StreamClock::time_point& last, Turn& turn) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    const auto wall = StreamClock::now();
    if (running_ && !paused_) activeSeconds_ += std::chrono::duration<double>(wall - last).count();
    last = wall;
    if (error_) {
        letGoRunning();
        letGo(asking_);
    }
    // One look at the clock a turn: all below is judged by the same time.
    const auto at = now();
    if (running_ && paused_) running_->lastActivity = at;  // a pause of ours is no idle server
    // A new request for a position reading has left (a seek elsewhere) is of no use.
    if (asking_ && asking_->start != firstMissingFrom(position_)) letGo(asking_);
    // A read waits on the new request when one is out, else on the running transfer.
    if (auto silent = asking_ ? silenceCut(*asking_, at, true) : std::nullopt) {
        refuse(std::move(*silent));
        turn.changed = true;
    }
    if (auto silent = running_ ? silenceCut(*running_, at, !asking_) : std::nullopt) {
        const std::int64_t cutAt = cutReach(*running_);
        letGoRunning();
        cutOff(std::move(*silent), cutAt);
        turn.changed = true;
    }
    if (!running_ && asking_) {
        // Nothing runs beside it any more: it is the request of its own.
        running_ = std::move(asking_);
        running_->asking = false;
        fetchPosition_ = running_->start;
        heldPosition_.reset();
    }
    turn.added = askAnew(at);
    if (!running_ && wantsTransfer(at)) {
        retryAt_.reset();
        running_ = std::make_unique<Transfer>();
        running_->reader = this;
        running_->start = firstMissingFrom(position_);
        running_->retry = tries_ > 0;
        running_->made = running_->lastActivity = at;  // its silence counts from now, connecting included
        fetchPosition_ = running_->start;
        ++requests_;
        turn.added = running_.get();
    }
    if (running_ && paused_ && mayWrite(fetchPosition_, options_.blockBytes)) {
        paused_ = false;
        turn.unpause = running_->easy;
    }
    turn.gone.swap(letGo_);
    return true;
}

void HttpStreamReader::finishDone() {
    auto* multi = static_cast<CURLM*>(multi_);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        {
            std::lock_guard lock(mutex_);
            for (auto* transfer : {running_.get(), asking_.get()}) {
                if (transfer && transfer->easy == msg->easy_handle) {
                    finish(*transfer, msg->data.result);
                    break;
                }
            }
        }
        arrived_.notify_all();
        notify();
    }
}

void HttpStreamReader::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    auto last = StreamClock::now();
    auto removeGone = [multi](Turn& turn) {
        for (auto& transfer : turn.gone)
            if (transfer->easy) curl_multi_remove_handle(multi, transfer->easy);
        turn.gone.clear();
    };
    for (;;) {
        Turn turn;
        if (!takeTurn(last, turn)) break;
        removeGone(turn);
        // A request made is a change too (the state tells it).
        if (turn.changed || turn.added) {
            arrived_.notify_all();
            notify();
        }
        if (turn.added) startTransfer(*turn.added);
        if (turn.unpause) curl_easy_pause(static_cast<CURL*>(turn.unpause), CURLPAUSE_CONT);
        int running = 0;
        curl_multi_perform(multi, &running);
        finishDone();
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    Turn end;
    {
        std::lock_guard lock(mutex_);
        letGoRunning();
        letGo(asking_);
        end.gone.swap(letGo_);
    }
    removeGone(end);
}

void HttpStreamReader::finish(Transfer& t, int code) {
    const auto result = static_cast<CURLcode>(code);
    if (t.dropped || t.refused || stopping_) return;
    const bool ended = result == CURLE_OK || result == CURLE_PARTIAL_FILE;
    if (ended && !t.decided && !t.localError && !decide(t)) return;  // no body byte reached us: the head alone
    if (t.asking) {
        // A new request that failed before its head: the running transfer plays on.
        if (t.start != firstMissingFrom(position_))
            letGo(asking_);  // for a position reading has left
        else
            refuse(t.localError ? *t.localError : endError(t.errorBuffer, result).first);
        return;
    }
    // The running transfer has ended.
    const std::int64_t end = fetchPosition_;
    const std::int64_t cutAt = cutReach(t);
    letGoRunning();
    if (t.localError) {
        fail(*t.localError);
        return;
    }
    if (ended) {
        if (result == CURLE_PARTIAL_FILE && t.expected < 0) {
            curl_off_t announced = -1;
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            t.expected = announced;
        }
        if (t.expected >= 0 && t.got < t.expected) {
            cutOff(netError(kNetErrorTransport, "The server ended the video after " + bytesText(t.got) + " of the " +
                                                  bytesText(t.expected) + " it announced."),
                   cutAt);
            return;
        }
        if (result == CURLE_OK) {
            if (length_ < 0) length_ = end;  // an answer without a length ends the file
            answered_ = true;
            tries_ = 0;
            return;
        }
    }
    auto [error, mendable] = endError(t.errorBuffer, result);
    if (mendable)
        cutOff(std::move(error), cutAt);
    else
        fail(std::move(error));
}

}  // namespace platform
