#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Error.h"

namespace platform {

// A file on an http(s) server read while it arrives, for a player that reads and seeks at its
// own pace. One libcurl transfer at a time feeds a cache of fixed-size blocks, on a thread of the
// reader's own ("http-stream"); the connects go through the network map and the loopback guard as
// every request of the app does. The transfer runs until the cache holds `cacheBytes` from the
// playing position (the reading one when not known; the replay position, where a player would
// read to show what plays now again, when it lies before), then pauses. Room is made behind the
// playing position first (a little is kept for a short seek back), then farthest ahead; never
// from the playing to the reading position. Nothing is written to disk.
//
// A read or seek at a position neither cached nor about to arrive asks for it with a Range
// request, beside the running transfer: that one goes on (taking only free room in the cache,
// which drops nothing meanwhile) until the new answer's head shows that it serves the position.
// Each answer is judged for itself (StreamAnswer): one that takes over, or reads through from the
// file's start to the position (a 200, the position within `cacheBytes` of the start), ends the
// running transfer and feeds the cache from then on; any other is dropped at its head, as is one
// that brings no head within `answerTimeout` or fails before it: the running transfer and the
// cache stay as they were, the reading position goes back to where it was before the seek, and
// reads fail until the next seek (a player refuses the seek and reads on where it was). Without a
// running transfer there is nothing to fall back on: the answer is judged strictly (see below).
// A far range answered with the whole file (a server, or a cache in front of it, that sends whole
// files) bounds how often far ranges are asked again: for `farAskWait` after it, doubling with
// each such answer in a row, a position whose first missing byte lies more than `cacheBytes` from
// the start, and not where the running transfer writes next, is refused without a request, as
// after a dropped answer; a range served by a 206 ends the bound.
//
// A cut of the running transfer (a transport error, an idle time-out, a body shorter than
// announced, or a transfer that brings nothing while a read waits on it: no byte of its answer
// for `answerTimeout`, a slow link's wait for a server to begin, or no byte for `readSilence` once
// it has begun: a server that stopped sending without closing) is asked for again from the first
// missing byte after each of `retryWaits`; reads go on from the cache and then wait. A server
// that sends only whole files may close a transfer the reader paused (a full cache) once its own
// send time-out passes: the try's whole file is read through from the start as far as the cut
// transfer came, once it brought a block of its own, far-range bound or not (within the bytes
// that may still be thrown away, below). An answer
// that brings a block the cache did not hold counts as the link carrying again (the tries start
// afresh); bytes it only brings back do not. A request without a running transfer beside it is
// judged strictly and ends the reader at once when it does not serve: another status or range, a
// body longer than announced, a length that changes, or an unannounced length past `largestFile`;
// only a whole file sent for a far range refuses the position, as above. Such a position may also
// lie past the end of a file of no known length, where a demultiplexer looks for more of it.
//
// What was cached stays readable after an error, except after `mostReadWithoutProgress` bytes
// with nothing to play in them, which ends reading too: those read since the last `noteProgress`,
// the bytes a server that ignores Range sent before the one asked for since then, and those it
// sent before it again at each try after a cut (thrown away, never made good by progress). Of the
// bytes so thrown away, those the cache lacks are kept where it has room without dropping a
// block: such a server may never send them again otherwise.
//
// Threads: every method is thread-safe. `read` blocks the caller up to its wait; `stop` wakes it
// at once and ends the transfers. The listener is called on the reader's thread, or on a reading
// thread, whenever the state changes (no lock held); it must not block.
class HttpStreamReader {
public:
    // A read waiting this long on a transfer that brings nothing: the server stopped sending.
    static constexpr std::chrono::milliseconds kReadSilence{5000};
    // A read waiting this long on a transfer whose answer has not begun (connecting included):
    // the server does not answer. A slow mobile link's server may take seconds to begin.
    static constexpr std::chrono::milliseconds kAnswerTimeout{15000};
    struct Options {
        std::int64_t cacheBytes = 32 * 1024 * 1024;
        std::int64_t blockBytes = 64 * 1024;
        // The longest time the transfer may go without a byte (connecting included).
        std::chrono::milliseconds idleTimeout{30000};
        // The longest a read may wait on a running transfer that brings no byte once its answer
        // has begun; longer is a cut.
        std::chrono::milliseconds readSilence = kReadSilence;
        // The longest a read may wait on a running transfer before its answer's first byte; longer
        // is a cut. A new request beside a running transfer that brings no head this long is dropped.
        std::chrono::milliseconds answerTimeout = kAnswerTimeout;
        // An answer's head normally comes within this: for so long after a seek a read waiting on
        // it is not told as waiting for bytes (State::asking), so a player need not show that it
        // waits.
        std::chrono::milliseconds askGrace{500};
        // After a far range answered with the whole file, the time before another far range is
        // asked for; it doubles with each such answer in a row.
        std::chrono::milliseconds farAskWait{30000};
        // The most a file without an announced length may hold.
        std::int64_t largestFile = std::int64_t(4) << 30;
        // The wait before each new try after a cut: as many tries as waits.
        std::vector<std::chrono::milliseconds> retryWaits{std::chrono::seconds(1), std::chrono::seconds(3),
                                                          std::chrono::seconds(6)};
        // The most `read` hands out without a `noteProgress`.
        std::int64_t mostReadWithoutProgress = std::int64_t(64) << 20;
        // The clock of the retry waits, the idle time-out, the silence a read waits through and
        // the far-range bound (thread-safe); empty: the steady clock.
        std::function<std::chrono::steady_clock::time_point()> clock;
    };
    // A range of bytes held in the cache, [start, end).
    struct ByteRange {
        std::int64_t start = 0, end = 0;
        bool operator==(const ByteRange&) const = default;
    };
    struct State {
        std::int64_t length = -1;       // the file's length; -1 until known
        std::vector<ByteRange> loaded;  // cached, in order
        std::int64_t position = 0;      // the reading position
        std::int64_t received = 0;      // body bytes received in all
        std::int64_t discarded = 0;     // of them, those before the byte asked for (Range ignored)
        // The first answer was the whole file (a 200): its server may send only whole files, so
        // that bytes more than the cache's size from the start may lie out of reach.
        bool firstAnswerWhole = false;
        // Why reads at a position no answer served failed (the reader goes on elsewhere), once
        // one has: the answer dropped, or the far-range bound.
        std::optional<Error> outOfReachError;
        // The reader's end, else why reads out of its reach fail.
        std::optional<Error> failure() const { return error ? error : outOfReachError; }
        // No byte past those cached at the reading position will come: the reader ended, or no
        // answer serves them (a seek there included).
        bool nothingMoreComes = false;
        // A seek's bytes are asked for and no answer's head has been judged, for less than
        // `askGrace` since the seek.
        bool asking = false;
        std::int64_t cached = 0;        // bytes the cache holds now
        double bytesPerSecond = 0;      // the measured rate while the transfer ran (not paused); 0: none yet
        bool waiting = false;           // a read waits for bytes not here yet
        bool transferring = false;      // a transfer is open (running or paused)
        int requests = 0;               // requests made (new requests beside a transfer included)
        int retries = 0;                // tries made after the present cut
        bool retrying = false;          // a try waits for its time
        std::optional<Error> error;
    };
    // Answers of read besides a count of bytes (0: none arrived within the wait).
    static constexpr int kEnd = -1;
    static constexpr int kFailed = -2;
    static constexpr int kStopped = -3;

    explicit HttpStreamReader(std::string url);
    HttpStreamReader(std::string url, Options options);
    ~HttpStreamReader();
    HttpStreamReader(const HttpStreamReader&) = delete;
    HttpStreamReader& operator=(const HttpStreamReader&) = delete;

    void setListener(std::function<void()> listener);
    // Starts the transfer from the beginning.
    void start();
    // Ends the transfer and wakes every read (which then answers kStopped).
    void stop();

    // Up to `size` bytes at the reading position, which moves past them; waits up to `wait`
    // for the first byte.
    int read(std::uint8_t* buffer, int size, std::chrono::milliseconds wait);
    // Moves the reading position; false past a known length or below 0. A position no answer
    // serves now (the far-range bound) moves nothing: reads fail until the next seek.
    bool seek(std::int64_t offset);
    // Where the bytes of what plays now lie (the player's playing time as an offset); -1: not
    // known, the reading position stands in.
    void setPlayingPosition(std::int64_t offset);
    // Where the bytes a player reads to show what plays now again begin (the key frame it was
    // decoded from), when it knows: kept as the playing position is, so that going back there
    // (a refused seek) asks for nothing. -1: not known.
    void setReplayPosition(std::int64_t offset);
    // What was read came out as something to play: the count of bytes read without it starts
    // again.
    void noteProgress();
    // The file's length, waiting up to `wait` for the first answer; -1 when not known.
    std::int64_t length(std::chrono::milliseconds wait);
    State state() const;
    const std::string& url() const { return url_; }
    const Options& options() const { return options_; }

    struct Transfer;

private:
    void run();
    // What a turn of the reader's loop leaves to do outside the lock.
    struct Turn {
        Transfer* added = nullptr;   // a request to start
        void* unpause = nullptr;     // CURL*: the running transfer goes on
        bool changed = false;
        std::vector<std::unique_ptr<Transfer>> gone;  // to remove from the multi handle
    };
    // The turn's work under the lock, judged by one look at the clock; false once stopping.
    bool takeTurn(std::chrono::steady_clock::time_point& last, Turn& turn);
    // The transfers libcurl has done with, finished under the lock.
    void finishDone();
    // Adds the transfer's request to the reader's multi handle (the reader's thread, no lock).
    void startTransfer(Transfer& transfer);
    // Under the lock, on the reader's thread (its loop or a transfer's callback).
    void finish(Transfer& transfer, int curlCode);
    // The head of `transfer` is judged: whether it now feeds the cache (the running transfer). A
    // new request that serves takes over from the running transfer; one that does not is dropped
    // (without a running transfer, the reader fails or the position is refused).
    bool decide(Transfer& transfer);
    // A new request for the reading position's bytes, made on the loop's turn at `at`, if one is
    // wanted; the transfer to start, if any.
    Transfer* askAnew(std::chrono::steady_clock::time_point at);
    // The new request is dropped: reads at the reading position fail for `why` until the next
    // seek, and it goes back to where it was before the seek.
    void refuse(Error why);
    // Under the lock: transfers no longer wanted, for the loop to remove.
    void letGo(std::unique_ptr<Transfer>& transfer);
    void letGoRunning();
    std::int64_t firstMissingFrom(std::int64_t offset) const;
    bool comingSoon(std::int64_t offset) const;
    bool wantsTransfer(std::chrono::steady_clock::time_point at) const;
    // Whether the bytes from `offset` on are refused without a request, within the far-range
    // bound: the first of them not cached lies within the file, more than the cache's size from
    // the start, and not where the running transfer writes next.
    bool refusedWithoutAsking(std::int64_t offset, std::chrono::steady_clock::time_point at) const;
    // A far range was answered with the whole file: the bound starts, or doubles.
    void noteWholeFile();
    bool roomBefore(std::int64_t offset) const;
    // Whether the running transfer may write `bytes` at `offset`: room before it and, while a new
    // answer is wanted or awaited, free room (nothing cached is dropped for it then).
    bool mayWrite(std::int64_t offset, std::int64_t bytes) const;
    std::int64_t keptFrom() const;
    std::int64_t keptBehind() const;
    using Blocks = std::map<std::int64_t, std::vector<std::uint8_t>>;  // by block index; filled from the block's start
    Blocks::iterator evictable(std::int64_t writing);
    std::chrono::steady_clock::time_point now() const;
    void fail(Error error);
    // The running transfer was cut; `at` is how far its try may read through (cutReach; -1: no
    // farther than before). A new try follows after its wait, or the tries are spent.
    void cutOff(Error error, std::int64_t at);
    // How far from the file's start an answer that sends the whole file may read through to the
    // bytes asked for: the cache's size, or, after a cut, as far as the cut transfer came (the
    // only way on behind such a server), within the bytes that may still be thrown away.
    std::int64_t reach() const;
    // Where the running transfer `t` was cut, as far as reading through from the start may go
    // after it (see reach()): where it wrote next, once it brought a block the cache lacked; else -1.
    std::int64_t cutReach(const Transfer& t) const;
    // Why `transfer` counts as cut for its silence at `at`, if it does; `awaited`: a read waits on it.
    std::optional<Error> silenceCut(const Transfer& transfer, std::chrono::steady_clock::time_point at,
                                    bool awaited) const;
    // The bytes read with nothing to play in them, and the error they end reading with.
    std::int64_t unplayed() const { return readWithoutProgress_ + thrownAway(); }
    std::int64_t thrownAway() const { return discardedWithoutProgress_ + discardedOnTries_; }
    Error unplayedError() const;
    // Puts bytes of the file at `offset` into the cache: each block takes those that follow
    // what it holds. A block they start is made, dropping others for it (`evict`: the running
    // transfer's bytes) or only where the cache has room (bytes a transfer passes over, which
    // must not push out what is to be read). Returns how many the cache did not hold before.
    std::int64_t put(std::int64_t offset, const char* data, std::size_t size, bool evict);
    // The running transfer's bytes, at where it writes next; put as above.
    std::int64_t store(const char* data, std::size_t size);
    void notify();
    friend struct TransferCallbacks;

    const std::string url_;
    const Options options_;
    std::function<void()> listener_;
    void* multi_ = nullptr;  // CURLM*, the reader's thread's; wakeups from any thread
    std::thread thread_;

    mutable std::mutex mutex_;  // everything below
    std::condition_variable arrived_;
    // The transfers, made and ended on the reader's thread: the running one feeds the cache; a
    // new request waits beside it for its head to be judged; those let go wait to be removed.
    std::unique_ptr<Transfer> running_;
    std::unique_ptr<Transfer> asking_;
    std::vector<std::unique_ptr<Transfer>> letGo_;
    Blocks blocks_;
    std::int64_t cached_ = 0;
    std::int64_t length_ = -1;
    std::int64_t position_ = 0;
    std::int64_t playingPosition_ = -1;
    std::int64_t replayPosition_ = -1;
    std::int64_t fetchPosition_ = -1;  // where the running transfer writes next; -1 without one
    std::int64_t received_ = 0;
    double activeSeconds_ = 0;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point waitingSince_;  // on the options' clock
    bool wanted_ = false;  // the reading position may need a new request (a seek, a read that waits)
    // Where reading stood before the seek the new request is for: it goes back there when the
    // answer is dropped.
    std::optional<std::int64_t> heldPosition_;
    // When a seek asked for bytes no answer has yet been judged for (State::asking).
    std::optional<std::chrono::steady_clock::time_point> askedSince_;
    bool answered_ = false;  // the first answer's head was judged
    bool firstAnswerWhole_ = false;
    int wholeFileAnswers_ = 0;  // far ranges answered with the whole file, in a row
    std::optional<std::chrono::steady_clock::time_point> askFarAfter_;  // the far-range bound
    // Where the running transfer was cut, until a later answer's head is judged (see reach()).
    std::optional<std::int64_t> cutAt_;
    bool paused_ = false;
    bool stopping_ = false;
    int requests_ = 0;
    int tries_ = 0;  // after the present cut
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    std::int64_t readWithoutProgress_ = 0;
    std::int64_t discarded_ = 0;                 // in all
    std::int64_t discardedWithoutProgress_ = 0;  // since the last noteProgress, by answers that are no try
    std::int64_t discardedOnTries_ = 0;          // by the tries after a cut
    std::optional<Error> outOfReachError_;  // see State
    std::optional<std::int64_t> refusedSeek_;  // a reading position refused: reads fail until the next seek
    // The first missing byte of a request refused with nothing beside it: reads that reach it fail
    // until the next seek.
    std::optional<std::int64_t> refusedFrom_;
    std::optional<Error> error_;
};

}  // namespace platform
