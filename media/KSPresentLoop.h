#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/KSLoopThread.h"

class KSMediaFrame;

// The decoder's present loop: a thread that runs present passes (each hands sound and at most
// one due picture to the delegate) and paces them. A pass that showed a picture is followed by a
// pause (half a frame interval, so a late stream catches up two pictures a frame interval);
// otherwise the thread wakes only when there is something to do: while the queue is empty it
// waits for frames, the end of the input or closing; sound at the head goes on at once; a picture
// at the head is waited for until it is due, at most one pause at a time. Once the input has
// ended and the queue has run dry, it passes every pause (each pass reports the end again).
//
// It also keeps the pass's own values (the shown-picture counter and the last shown position)
// under the pass lock, so one pass runs at a time: the thread's, or a caller's beside it.
//
// Threads: start and join from the decoder's caller (join on the present thread itself lets it
// go on alone, handed to platform::Shutdown); the present thread runs the passes and sleeps;
// `wake` from any thread (after making `closing` true, or `holding` false) cuts a sleep short.
// The thread (a KSLoopThread) is guarded by one lock, the sleep by another, the pass values by
// the pass lock.
class KSPresentLoop {
public:
    struct Steps {
        std::function<double()> pass;  // one pass; answers the pause before the next
        std::function<std::shared_ptr<KSMediaFrame>()> head;  // the queue's head, or null
        std::function<std::optional<double>()> elapsed;       // the playback clock
        std::function<bool()> ended;                          // the input has ended
        std::function<void()> waitForFrames;                  // blocks while the queue is empty
        std::function<bool()> closing;
        std::function<void(const std::string&)> log;
        // Playing holds (paused, or stalled until enough is queued): the thread passes every
        // pause, and a wake while it holds no more passes at once. A stream that can hold also
        // passes every pause while its queue is empty (a pass tells a stall). Null: never holds.
        std::function<bool()> holding;
    };
    // A pass's own values, kept for the thread's whole life.
    struct Tally {
        std::uint64_t picturesSinceReport = 5;  // the first one shown is reported
        std::uint64_t passesWithoutPicture = 0;
        double lastShownPosition = 0.0;
        std::atomic<std::uint64_t> picturesShown{0};  // read by the thread between passes
    };

    KSPresentLoop() = default;
    ~KSPresentLoop() { join(); }
    KSPresentLoop(const KSPresentLoop&) = delete;
    KSPresentLoop& operator=(const KSPresentLoop&) = delete;

    // Under the thread lock: asks `ready` (which may start other threads) and starts the present
    // thread when it answers true, unless the thread runs or ran before; whether it started. A
    // join waits for a start in progress.
    bool start(Steps steps, const std::function<bool()>& ready);
    void join();
    // A sleeping thread looks at `closing` again.
    void wake();
    bool onPresentThread() const { return thread_.isCurrent(); }

    // Runs f(tally) as one pass, under the pass lock.
    template <class F>
    auto pass(F&& f) {
        std::lock_guard lock(passMutex_);
        return f(tally_);
    }

private:
    void run(const Steps& steps);
    void sleep(double seconds, const Steps& steps);
    // While playing holds: one pause, cut short when the hold ends; whether it held.
    bool holdIfAsked(double pause, const Steps& steps);

    std::mutex passMutex_;
    Tally tally_;
    std::mutex sleepMutex_;
    std::condition_variable sleepCv_;
    KSLoopThread thread_;
};
