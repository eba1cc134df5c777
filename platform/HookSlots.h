#pragma once

namespace platform {

// The one shape of the hooks by which a lower folder reaches a higher one: a struct of
// std::function slots deriving from HookSlots<itself>. App start-up fills the slots (each
// higher folder's install function, all called from start-up), tests fill what they need, and
// resetShared() empties every slot again. Main thread only, like the screens that use them.
template <typename Slots>
struct HookSlots {
    static Slots& shared() {
        static Slots slots;
        return slots;
    }
    static void resetShared() { shared() = Slots{}; }
};

}  // namespace platform
