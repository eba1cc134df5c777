#pragma once
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The process's orderly end. Whoever starts a thread that lives as long as the process (the
// HTTP client's worker, the background pool, a shared serial queue) registers here how to stop
// and join it. run(), called once by the app on the main thread before main returns, stops
// those threads, the last registered first, and then closes the main run loop: every handler
// and timer still queued there is dropped, its captures released while everything static
// still exists. So no thread of ours runs, and no queued completion waits, while static
// objects are destroyed. Work handed to a stopped service afterwards is dropped. A worker whose
// owner is released on the worker itself cannot be joined there: it hands its thread over with
// joinAtShutdown, and run() joins it after the services have stopped.
class Shutdown {
public:
    // Thread-safe. Registers how to stop one service; once run() has begun, stop runs at once.
    static void atShutdown(std::string name, std::function<void()> stop);
    // Thread-safe. Takes a thread that may still be finishing (typically called on that thread,
    // in place of detaching it); run() joins it, or the process's exit does when run() never
    // came (a test). Once run() has ended it is detached instead: nothing is left to wait for it.
    static void joinAtShutdown(std::thread thread);
    // Main thread, once (later calls do nothing).
    static void run();
    // Thread-safe. Whether run() has begun.
    static bool hasBegun();
    // Thread-safe. The names of the process's threads that run now, the caller's included
    // (Linux: from /proc; empty where that cannot be read). After run() one of ours is left,
    // the main thread, with those a library keeps (below).
    static std::vector<std::string> threadsRunning();
    // Thread-safe. Names the threads a library starts and keeps until the process ends (the web
    // engine's), which no stop here can end; the report of threads left counts them apart.
    static void libraryKeepsThreads(const std::vector<std::string>& names);
    static bool isKeptByLibrary(const std::string& name);
};

}  // namespace platform
