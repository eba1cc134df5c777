#include "platform/Shutdown.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
    // Under the mutex: the names the libraries give the threads they keep; the names our threads
    // gave themselves (kept after they end, as threads they started unnamed may outlive them);
    // those of them on which a library starts threads unnamed; our named threads running now,
    // by kernel id.
    std::set<std::string> keptByLibraries;
    std::set<std::string> oursNamed;
    std::set<std::string> libraryHosts;
    std::map<long, std::string> oursById;
};

// Never destroyed: services register from static initialisers and worker threads alike.
ShutdownRegistry& shutdownRegistry() {
    static ShutdownRegistry* r = [] {
        auto* registry = new ShutdownRegistry();
        // The process's own name, before anyone renames the main thread: threads started
        // unnamed by it carry this name.
        std::ifstream comm("/proc/self/comm");
        if (std::string name; std::getline(comm, name)) registry->oursNamed.insert(name);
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

// A running thread as /proc tells it: its kernel id and its name.
struct TaskName {
    long id = 0;
    std::string name;
};

std::vector<TaskName> tasksRunning() {
    std::vector<TaskName> tasks;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) continue;  // ended meanwhile
        tasks.push_back({std::atol(task.path().filename().c_str()), std::move(name)});
    }
    return tasks;
}

// As the system keeps a thread's name: its first 15 bytes.
std::string threadName(const std::string& name) { return name.substr(0, 15); }

// Forgets the calling thread's kernel id as one of ours when the thread ends: the id may be
// given to another thread afterwards.
struct OurThreadNote {
    long id = static_cast<long>(::gettid());
    ~OurThreadNote() {
        auto& r = shutdownRegistry();
        std::lock_guard lock(r.mutex);
        r.oursById.erase(id);
    }
};

// The calling thread noted as ours under a name; under the registry's lock.
void noteOurs(ShutdownRegistry& r, const std::string& name) {
    thread_local OurThreadNote note;
    r.oursNamed.insert(name);
    r.oursById[note.id] = name;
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
    for (auto& task : tasksRunning()) names.push_back(std::move(task.name));
    return names;
}

Shutdown::ThreadsLeft Shutdown::threadsLeft() {
    const auto tasks = tasksRunning();
    const long mainId = static_cast<long>(::getpid());
    auto& r = shutdownRegistry();
    std::lock_guard lock(r.mutex);
    // The main thread's name is ours: every thread it starts unnamed carries it.
    for (const auto& task : tasks)
        if (task.id == mainId) r.oursNamed.insert(task.name);
    const auto theirs = [&](const TaskName& task) {
        if (task.id == mainId || r.oursById.count(task.id) > 0) return false;  // ours, whatever its name
        // Started unnamed on a thread of ours: the library's only where the library starts them.
        if (r.oursNamed.count(task.name) > 0) return r.libraryHosts.count(task.name) > 0;
        return r.keptByLibraries.count(task.name) > 0;
    };
    ThreadsLeft left;
    for (const auto& task : tasks) (theirs(task) ? left.keptByLibraries : left.ours).push_back(task.name);
    return left;
}

void Shutdown::libraryKeepsThreads(const std::vector<std::string>& names) {
    auto& r = shutdownRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& name : names) r.keptByLibraries.insert(threadName(name));
}

void Shutdown::noteOurThread(const std::string& name) {
    auto& r = shutdownRegistry();
    std::lock_guard lock(r.mutex);
    noteOurs(r, threadName(name));
}

void Shutdown::librariesStartThreadsHere() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    auto& r = shutdownRegistry();
    std::lock_guard lock(r.mutex);
    noteOurs(r, name);
    r.libraryHosts.insert(name);
}

}  // namespace platform
