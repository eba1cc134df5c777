/*
 * Keeps the process-wide recorder factory and its mutex in function-local statics, built on first
 * use, so registering does not depend on static initialisation order.
 */
#include "media/KSRecorderInterface.h"

#include "media/KSRecordMannger.h"

#include <mutex>

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
KSRecorderInterface::Factory& factorySlot() {
    // The MP4 recorder until something else is registered.
    static KSRecorderInterface::Factory f = [] { return std::make_shared<KSRecordMannger>(); };
    return f;
}
}  // namespace

void KSRecorderInterface::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

std::shared_ptr<KSRecorderInterface> KSRecorderInterface::make() {
    Factory f;
    {
        std::lock_guard lock(factoryMutex());
        f = factorySlot();
    }
    // Called on the copy with the mutex released, so a factory may itself call setFactory without
    // deadlock.
    return f ? f() : nullptr;
}
