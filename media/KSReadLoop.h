#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "media/KSLoopThread.h"

// The decoder's read loop: a thread that runs read passes (each waits for room in the frame
// queue, reads one packet and decodes it) until the input ends or fails, or the decoder closes.
// It keeps the read time-out: each pass is stamped when its read begins, and a blocking read
// that has waited longer than the time-out since that stamp gives up, for good (the input has
// stalled; what the library still holds may come out, but every further read fails at once).
//
// Threads: start and join from the decoder's caller (join on the read thread itself lets it go
// on alone, handed to platform::Shutdown, which joins it at the process's end); the read thread
// runs the passes and stamps them; the library's interrupt check asks timedOut from whatever
// thread blocks in it. The thread is a KSLoopThread (one lock guards it); the stamp and flags
// are atomics read from any thread.
class KSReadLoop {
public:
    enum class Pass { Next, Ended, Stopped };  // go on; the input ended or failed; closing
    struct Steps {
        std::function<bool()> canRead;   // whether there is anything to read (checked once)
        std::function<Pass()> pass;      // one pass
        std::function<bool()> closing;   // the decoder is closing
        std::function<void(const std::string&)> log;
        std::function<void()> finished;  // the thread leaves (hasEnded and isRunning tell how); may be null
    };

    explicit KSReadLoop(double timeout) : timeout_(timeout) {}
    ~KSReadLoop() { join(); }
    KSReadLoop(const KSReadLoop&) = delete;
    KSReadLoop& operator=(const KSReadLoop&) = delete;

    // Starts the read thread; false when it runs, or ran before and left for closing. A thread
    // that left at the end of the input is joined and a new one starts (the end is cleared at once).
    bool start(Steps steps);
    void join();
    bool onReadThread() const { return thread_.isCurrent(); }
    bool isRunning() const { return running_; }
    // The input has ended or failed.
    bool hasEnded() const { return ended_; }

    // A pass's read begins now (seconds of the decoder's clock).
    void stamp(double now);
    // Whether a blocking read should give up: the time-out has passed since the pass's stamp
    // (before the first stamp never). Sticky; `fired` tells whether it passed just now.
    bool timedOut(double now, bool* fired = nullptr);

private:
    void run(const Steps& steps);

    const double timeout_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stamped_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<double> passStart_{0.0};
    KSLoopThread thread_;
};
