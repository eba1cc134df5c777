/*
 * Keeps one process-wide presenter behind a mutex and passes questions on to it, answering false
 * when the slot is empty.
 */
#include "platform/services/SystemPrompt.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& presenterLock() {
    static std::mutex m;
    return m;
}

SystemPrompt::Presenter& presenterSlot() {
    static SystemPrompt::Presenter p;
    return p;
}

}  // namespace

void SystemPrompt::setPresenter(Presenter presenter) {
    std::lock_guard lock(presenterLock());
    presenterSlot() = std::move(presenter);
}

bool SystemPrompt::canAsk() {
    std::lock_guard lock(presenterLock());
    return static_cast<bool>(presenterSlot());
}

bool SystemPrompt::ask(const SystemQuestion& question, Answer answer) {
    Presenter presenter;
    {
        std::lock_guard lock(presenterLock());
        // The copy is called after the lock is released, so a presenter may itself call canAsk()
        // or setPresenter() without locking this non-recursive mutex twice.
        presenter = presenterSlot();
    }
    if (!presenter) return false;
    presenter(question, std::move(answer));
    return true;
}

}  // namespace platform
