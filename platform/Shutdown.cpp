#include "platform/Shutdown.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/RunLoop.h"

namespace platform {

namespace {

void joinHandedOver();

struct ShutdownRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::function<void()>>> stops;
    std::vector<std::thread> threads;
    std::atomic<bool> begun{false};
    bool ended = false;  // under the mutex
    std::set<std::string> keptByLibraries;  // under the mutex
};

// Never destroyed: services register from static initialisers and worker threads alike.
ShutdownRegistry& shutdownRegistry() {
    static ShutdownRegistry* r = [] {
        auto* registry = new ShutdownRegistry();
        // A process that ends without run() (a test) still joins the threads handed over.
        std::atexit([] { joinHandedOver(); });
        return registry;
    }();
    return *r;
}

void joinAll(std::vector<std::thread>& threads) {
    for (auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // handed over by the joining thread itself: it is past its owner already
        else
            t.join();
    }
}

void joinHandedOver() {
    std::vector<std::thread> threads;
    {
        auto& r = shutdownRegistry();
        std::lock_guard lock(r.mutex);
        threads.swap(r.threads);
    }
    joinAll(threads);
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

void Shutdown::joinAtShutdown(std::thread thread) {
    if (!thread.joinable()) return;
    auto& r = shutdownRegistry();
    {
        std::lock_guard lock(r.mutex);
        if (!r.ended) {
            r.threads.push_back(std::move(thread));
            return;
        }
    }
    thread.detach();
}

void Shutdown::run() {
    auto& r = shutdownRegistry();
    if (r.begun.exchange(true)) return;
    // A stop may register another service, or release an owner on its worker, which hands its
    // thread over; each round takes what is there.
    for (;;) {
        std::vector<std::pair<std::string, std::function<void()>>> stops;
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(r.mutex);
            stops.swap(r.stops);
            threads.swap(r.threads);
            if (stops.empty() && threads.empty()) {
                r.ended = true;
                break;
            }
        }
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (it->second) it->second();
        joinAll(threads);
    }
    RunLoop::main().close();
}

bool Shutdown::hasBegun() { return shutdownRegistry().begun; }

std::vector<std::string> Shutdown::threadsRunning() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) continue;  // ended meanwhile
        names.push_back(name);
    }
    return names;
}

void Shutdown::libraryKeepsThreads(const std::vector<std::string>& names) {
    auto& r = shutdownRegistry();
    std::lock_guard lock(r.mutex);
    r.keptByLibraries.insert(names.begin(), names.end());
}

bool Shutdown::isKeptByLibrary(const std::string& name) {
    auto& r = shutdownRegistry();
    std::lock_guard lock(r.mutex);
    return r.keptByLibraries.count(name) > 0;
}

}  // namespace platform
