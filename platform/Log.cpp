/*
 * Passes diagnostic lines to one process-wide sink, or to standard error while none is set.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}
}  // namespace

void Log::write(std::string_view line) {
    Sink s;
    {
        // The sink is copied under the lock but called after it, so it may call setSink itself
        // without deadlock.
        std::lock_guard lock(sinkMutex());
        s = sink();
    }
    if (s) {
        s(line);
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

void Log::setSink(Sink s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

}  // namespace platform
