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
//
// After run() the report of threads left (threadsLeft) tells ours from those a library keeps,
// which no stop can end. Ours are known by kernel id (each thread that names itself notes
// itself) and by name (a thread started unnamed carries its starter's name, the main thread's
// being the process's); a library's thread by a name the library gives it, or as one started
// unnamed on a thread of ours where only the library's code starts threads (the web engine's).
// No name listed for a library makes a thread of ours count as the library's.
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
    // (Linux: from /proc; empty where that cannot be read).
    static std::vector<std::string> threadsRunning();

    // The names of the threads running now, told apart for the report of threads left after
    // run(): those a library keeps, and all the others, ours. After run() one of ours is left,
    // the main thread.
    struct ThreadsLeft {
        std::vector<std::string> ours;
        std::vector<std::string> keptByLibraries;
    };
    // Thread-safe.
    static ThreadsLeft threadsLeft();
    // Thread-safe. Names the threads a library starts itself and keeps until the process ends
    // (WebKit's work queues, GLib's worker), which no stop here can end. A thread counts as the
    // libraries' by such a name only when it is not one of ours: a name listed by mistake, or a
    // thread of ours started unnamed (it carries its starter's name, or the process's), still
    // counts as ours.
    static void libraryKeepsThreads(const std::vector<std::string>& names);
    // Thread-safe. Notes the calling thread as ours, by its kernel id until it ends, under the
    // name it gives itself (nameThisThread calls it): the report counts it as ours whatever the
    // libraries list, and so every thread it starts unnamed, which carries that name.
    static void noteOurThread(const std::string& name);
    // Thread-safe. Called on a named thread of ours where a library's code runs and starts
    // threads of its own unnamed (the web engine's allocator starts its scavenger on whichever
    // thread needs one), our own code there starting none: the calling thread stays ours, and
    // a thread started unnamed on it, carrying its name, counts as the library's.
    static void librariesStartThreadsHere();
};

}  // namespace platform
