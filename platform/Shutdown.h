#pragma once
#include <functional>
#include <string>

namespace platform {

// The process's orderly end. Whoever starts a thread that lives as long as the process (the
// HTTP client's worker, the background pool, a shared serial queue) registers here how to stop
// and join it. run(), called once by the app on the main thread before main returns, stops
// those threads, the last registered first, and then closes the main run loop: every handler
// and timer still queued there is dropped, its captures released while everything static
// still exists. So no thread of ours runs, and no queued completion waits, while static
// objects are destroyed. Work handed to a stopped service afterwards is dropped.
class Shutdown {
public:
    // Thread-safe. Registers how to stop one service; once run() has begun, stop runs at once.
    static void atShutdown(std::string name, std::function<void()> stop);
    // Main thread, once (later calls do nothing).
    static void run();
    // Thread-safe. Whether run() has begun.
    static bool hasBegun();
};

}  // namespace platform
