#pragma once
#include <thread>

namespace platform {

// Ends a thread the caller owns: joins it, or, called on that very thread (its object is being
// released by its own work), detaches it; that thread must then touch nothing of the object.
// Nothing for a thread that is not joinable. Not thread-safe for one std::thread: callers hold
// the lock that guards it.
inline void joinOrDetach(std::thread& thread) {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    else thread.join();
}

}  // namespace platform
