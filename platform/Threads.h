#pragma once
#include <pthread.h>

#include <string>
#include <thread>

#include "platform/Shutdown.h"

namespace platform {

// Ends a thread the caller owns: joins it, or, called on that very thread (its object is being
// released by its own work), hands it to the process's orderly end, which joins it once the
// services have stopped; that thread must then touch nothing of the object. Nothing for a
// thread that is not joinable. Not thread-safe for one std::thread: callers hold the lock that
// guards it.
inline void joinOrHandOver(std::thread& thread) {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) Shutdown::joinAtShutdown(std::move(thread));
    else thread.join();
}

// Names the calling thread (its first 15 bytes, the system's limit), as a debugger, `top -H`
// and the orderly end's report of threads left show it. The thread is noted as one of ours:
// the report never counts it, nor a thread it starts unnamed, with those a library keeps.
inline void nameThisThread(const std::string& name) {
    Shutdown::noteOurThread(name);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform
