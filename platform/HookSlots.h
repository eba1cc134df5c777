#pragma once
#include "platform/SharedState.h"

namespace platform {

// The one shape of the hooks by which a lower folder reaches a higher one: a struct of
// std::function slots deriving from HookSlots<itself>. App start-up fills the slots (each
// higher folder's install function, all called from start-up), tests fill what they need, and
// the test's tear-down empties every slot again (the struct enlists its reset in SharedState
// on first use; resetShared() does the same at once, for a test that starts the app afresh
// mid-test). Main thread only, like the screens that use them.
template <typename Slots>
struct HookSlots {
    static Slots& shared() {
        static Slots slots;
        static const bool enlisted = (SharedState::enlist(&slots, [] { resetShared(); }), true);
        (void)enlisted;
        return slots;
    }
    static void resetShared() { shared() = Slots{}; }
};

}  // namespace platform
