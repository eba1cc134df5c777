#pragma once
#include <functional>

namespace platform {

// The one list of the process's resettable shared state: every SharedSlot that has made an
// instance, every HookSlots struct in use, and the few services whose state lives elsewhere
// (each enlists its own reset where that state is first made). A test's tear-down (TestHome)
// calls resetAll() once, so no fixture has to remember what the code under test happened to
// make; a fixture resets only what it set itself.
//
// Order: the newest-enlisted reset runs first. A slot enlists again each time it makes an
// instance, so the list follows the order of making: an instance made later may use one made
// earlier (made during or before it), and its end may use it again (cancel a timer, remove an
// observer, close a socket through a shared service). Ending the newest first finds what it
// uses still in place, as C++ ends static objects in reverse of their making.
class SharedState {
public:
    // Thread-safe. Puts `reset` at the newest end of the list under `key` (an address that names
    // the state, usually the slot's own); an entry already listed under `key` moves there.
    static void enlist(const void* key, std::function<void()> reset);
    // Thread-safe. Takes the entry under `key` off the list (state that ends before the process).
    static void withdraw(const void* key);
    // Main thread, with no background work still running (the test's tear-down, after the
    // background queue is idle). Runs every listed reset once, newest first. The list stays:
    // a slot made again afterwards is reset again by the next call. State made by a reset
    // itself (a service its end reaches) is enlisted anew and waits for the next call.
    static void resetAll();
};

}  // namespace platform
