#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace asio {
class io_context;
}

namespace platform {

// The app's main loop: everything the user sees, network completions and timers run here.
// It sits on an asio io_context so sockets share the loop. Its clock is injectable: with
// virtual time on, timers fire only when a test advances the clock, exactly and instantly.
// Work the loop lets go of (run, cancelled or dropped) releases its captures with no lock of the
// loop held, so a capture's destructor may call back into the loop.
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    using TimerId = std::uint64_t;
    // A delay given in seconds, as the loop counts it.
    static Duration seconds(double s) {
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
    }

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main loop, bound to the thread that first asks for it.
    static RunLoop& main();
    // Tests: drop the main loop (its queued handlers run, its timers go) and start a new one on
    // this thread. The old loop stays, closed, for threads that took it before.
    static void resetShared();

    asio::io_context& io();

    // Thread-safe. Runs fn on the loop's thread, in order of posting. A post that meets close()
    // is either queued before it (and dropped by it) or dropped at once, on the calling thread.
    void post(std::function<void()> fn);
    // Thread-safe. Runs fn once after delay (on the loop's clock).
    TimerId postAfter(Duration delay, std::function<void()> fn);
    // Thread-safe. Runs fn every interval, the first time one interval from now.
    TimerId every(Duration interval, std::function<void()> fn);
    // Thread-safe. A timer that already fired or was cancelled is ignored.
    void cancel(TimerId id);

    // Delayed calls that can be cancelled by owner and key (the owner is only an identity).
    TimerId performAfter(const void* owner, const std::string& key, Duration delay, std::function<void()> fn);
    void cancelPerforms(const void* owner);
    void cancelPerforms(const void* owner, const std::string& key);
    bool hasPendingPerform(const void* owner, const std::string& key) const;

    TimePoint now() const;
    bool isMainThread() const;
    // Makes the calling thread the loop's thread.
    void bindToCurrentThread();

    // The end of the process (platform::Shutdown calls it on the main loop): every handler and
    // timer still queued is dropped without running, its captures released here, and whatever
    // is posted or timed afterwards is dropped at once. For good: a closed loop stays closed, but
    // it may still be asked to cancel. Loop's thread.
    void close();

    // Runs until stop(). Real time only.
    void run();
    void stop();
    // Runs handlers that are ready and timers that are due, without waiting.
    std::size_t poll();
    // Runs the loop in real time until pred() holds or the timeout passes; answers pred().
    bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
    void runFor(std::chrono::milliseconds duration);

    // Virtual time for tests. Switching it on starts the virtual clock at the current time.
    void setVirtualTime(bool on);
    bool isVirtualTime() const;
    // Moves the virtual clock forward, firing every due timer at its own time, in order,
    // and running the handlers that become ready on the way.
    void advance(Duration d);
    std::size_t pendingTimerCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Shorthands on the main loop.
inline bool isMainThread() { return RunLoop::main().isMainThread(); }
inline void onMain(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }

}  // namespace platform
