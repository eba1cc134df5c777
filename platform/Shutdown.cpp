#include "platform/Shutdown.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>


namespace platform {

namespace detail {
// In RunLoop.cpp, which owns the loop's queue: drops what the main loop still holds.
void closeMainRunLoop();
}  // namespace detail

namespace {

struct ShutdownRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::function<void()>>> stops;
    std::atomic<bool> begun{false};
};

// Never destroyed: services register from static initialisers and worker threads alike.
ShutdownRegistry& shutdownRegistry() {
    static ShutdownRegistry* r = new ShutdownRegistry();
    return *r;
}

}  // namespace

void Shutdown::atShutdown(std::string name, std::function<void()> stop) {
    auto& r = shutdownRegistry();
    {
        std::lock_guard lock(r.mutex);
        if (!r.begun) {
            r.stops.emplace_back(std::move(name), std::move(stop));
            return;
        }
    }
    if (stop) stop();
}

void Shutdown::run() {
    auto& r = shutdownRegistry();
    if (r.begun.exchange(true)) return;
    // A stop may register another service; each round takes what is there.
    for (;;) {
        std::vector<std::pair<std::string, std::function<void()>>> stops;
        {
            std::lock_guard lock(r.mutex);
            stops.swap(r.stops);
        }
        if (stops.empty()) break;
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (it->second) it->second();
    }
    detail::closeMainRunLoop();
}

bool Shutdown::hasBegun() { return shutdownRegistry().begun; }

}  // namespace platform
