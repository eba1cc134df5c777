#include "platform/RunLoop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/NeverDestroyed.h"

namespace platform {

namespace {
struct Timer {
    RunLoop::TimerId id = 0;
    RunLoop::Duration interval{};  // zero for one-shot
    std::function<void()> fn;
    const void* owner = nullptr;
    std::string key;
};
using TimerKey = std::pair<RunLoop::TimePoint, RunLoop::TimerId>;
}  // namespace

struct RunLoop::Impl {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    asio::steady_timer wake{io};
    std::thread::id thread = std::this_thread::get_id();

    mutable std::mutex mutex;
    std::map<TimerKey, Timer> timers;
    std::unordered_map<TimerId, TimePoint> dueById;
    TimerId nextId = 1;
    bool virtualTime = false;
    TimePoint virtualNow{};
    std::optional<TimePoint> armedFor;
    // Set once by close(), under the mutex, so that a post or a timer either goes into the loop
    // before close() empties it or is dropped at once. Read without it by the queued handlers.
    std::atomic<bool> closed{false};

    TimePoint nowLocked() const { return virtualTime ? virtualNow : Clock::now(); }

    TimerId add(Duration delay, Duration interval, std::function<void()> fn, const void* owner, std::string key) {
        TimerId id;
        {
            std::lock_guard lock(mutex);
            id = nextId++;
            if (closed) return id;  // fn goes with this call
            TimePoint due = nowLocked() + (delay < Duration::zero() ? Duration::zero() : delay);
            timers.emplace(TimerKey{due, id}, Timer{id, interval, std::move(fn), owner, std::move(key)});
            dueById.emplace(id, due);
        }
        asio::post(io, [this] { rearm(); });
        return id;
    }

    // Moves the timer `id`, or the timers `match` picks, out of the loop into `out`, which the
    // caller lets go once unlocked: a capture's destructor may call back into the loop.
    void takeLocked(TimerId id, std::map<TimerKey, Timer>& out) {
        auto it = dueById.find(id);
        if (it == dueById.end()) return;
        out.insert(timers.extract(TimerKey{it->second, id}));
        dueById.erase(it);
    }
    template <class Match>
    void takeLocked(Match match, std::map<TimerKey, Timer>& out) {
        for (auto it = timers.begin(); it != timers.end();) {
            auto next = std::next(it);
            if (match(it->second)) {
                dueById.erase(it->second.id);
                out.insert(timers.extract(it));
            }
            it = next;
        }
    }

    // Fires at most one timer that is due at or before `limit`; answers whether it did.
    bool fireOne(TimePoint limit) {
        Timer t;
        {
            std::lock_guard lock(mutex);
            if (closed || timers.empty()) return false;
            auto it = timers.begin();
            TimePoint due = it->first.first;
            if (due > limit) return false;
            if (virtualTime && due > virtualNow) virtualNow = due;
            t = std::move(it->second);
            timers.erase(it);
            dueById.erase(t.id);
            if (t.interval > Duration::zero()) {
                // Re-insert before calling, so the callback can cancel its own timer.
                TimePoint next = due + t.interval;
                timers.emplace(TimerKey{next, t.id}, Timer{t.id, t.interval, t.fn, t.owner, t.key});
                dueById.emplace(t.id, next);
            }
        }
        t.fn();
        return true;
    }

    std::size_t fireDue() {
        std::size_t n = 0;
        TimePoint limit;
        {
            std::lock_guard lock(mutex);
            limit = nowLocked();
        }
        while (fireOne(limit)) ++n;
        return n;
    }

    // The end of a loop: what remains runs so handlers release what they hold, without firing
    // timers. Loop's thread.
    void drain() {
        wake.cancel();
        io.restart();
        io.poll();
    }

    // The end of the process: every queued handler and timer is dropped without running, and
    // whatever is posted or timed afterwards is dropped too. Loop's thread.
    void close() {
        std::map<TimerKey, Timer> dropped;
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            closed = true;
            dropped.swap(timers);
            dueById.clear();
        }
        // The timers' captures go here, on the loop's thread, before the handlers' do.
        dropped.clear();
        wake.cancel();
        io.restart();
        io.poll();
    }

    void rearm() {
        std::optional<TimePoint> next;
        {
            std::lock_guard lock(mutex);
            if (virtualTime || timers.empty()) {
                if (armedFor) {
                    wake.cancel();
                    armedFor.reset();
                }
                return;
            }
            next = timers.begin()->first.first;
            if (armedFor && *armedFor == *next) return;
            armedFor = next;
        }
        wake.expires_at(*next);
        wake.async_wait([this](const std::error_code& ec) {
            if (ec) return;
            {
                std::lock_guard lock(mutex);
                armedFor.reset();
            }
            fireDue();
            rearm();
        });
    }
};

namespace {
// Never destroyed: objects destroyed at exit (a view in a static cache) may still ask the main
// loop to cancel their delayed calls.
std::unique_ptr<RunLoop>& mainSlot() {
    static auto& slot = neverDestroyed([] { return new std::unique_ptr<RunLoop>(); });
    return slot;
}
std::mutex& mainMutex() {
    static auto& m = neverDestroyed([] { return new std::mutex(); });
    return m;
}
}  // namespace

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}
RunLoop::~RunLoop() {
    impl_->guard.reset();
    impl_->drain();
}

RunLoop& RunLoop::main() {
    std::lock_guard lock(mainMutex());
    auto& slot = mainSlot();
    if (!slot) slot = std::make_unique<RunLoop>();
    return *slot;
}

void RunLoop::resetShared() {
    std::unique_ptr<RunLoop> old;
    {
        std::lock_guard lock(mainMutex());
        old = std::move(mainSlot());
        mainSlot() = std::make_unique<RunLoop>();
    }
    if (!old) return;
    // Another thread (the web engine's, a socket's) may have taken the old loop just before and
    // post to it yet: it is retired, never freed. What it holds runs now, as at a loop's end;
    // what comes later is dropped.
    old->impl_->drain();
    old->close();
    static auto& retired = neverDestroyed([] { return new std::vector<std::unique_ptr<RunLoop>>(); });
    retired.push_back(std::move(old));
}

asio::io_context& RunLoop::io() { return impl_->io; }

void RunLoop::close() { impl_->close(); }

void RunLoop::post(std::function<void()> fn) {
    {
        // Checked and queued under the lock close() sets `closed` under: a handler queued here is
        // in the loop before close() drains it (and drops it there); none comes in after.
        std::lock_guard lock(impl_->mutex);
        if (!impl_->closed) {
            asio::post(impl_->io, [impl = impl_.get(), fn = std::move(fn)] {
                if (!impl->closed) fn();
            });
            return;
        }
    }
    // Closed: fn goes here, unlocked, as its captures may call back into the loop.
    fn = nullptr;
}

RunLoop::TimerId RunLoop::postAfter(Duration delay, std::function<void()> fn) {
    return impl_->add(delay, Duration::zero(), std::move(fn), nullptr, {});
}

RunLoop::TimerId RunLoop::every(Duration interval, std::function<void()> fn) {
    if (interval <= Duration::zero()) interval = std::chrono::milliseconds(1);
    return impl_->add(interval, interval, std::move(fn), nullptr, {});
}

void RunLoop::cancel(TimerId id) {
    std::map<TimerKey, Timer> gone;  // let go unlocked
    std::lock_guard lock(impl_->mutex);
    impl_->takeLocked(id, gone);
}

RunLoop::TimerId RunLoop::performAfter(const void* owner, const std::string& key, Duration delay,
                                       std::function<void()> fn) {
    return impl_->add(delay, Duration::zero(), std::move(fn), owner, key);
}

void RunLoop::cancelPerforms(const void* owner) {
    std::map<TimerKey, Timer> gone;  // let go unlocked
    std::lock_guard lock(impl_->mutex);
    impl_->takeLocked([owner](const Timer& t) { return owner && t.owner == owner; }, gone);
}

void RunLoop::cancelPerforms(const void* owner, const std::string& key) {
    std::map<TimerKey, Timer> gone;  // let go unlocked
    std::lock_guard lock(impl_->mutex);
    impl_->takeLocked([owner, &key](const Timer& t) { return owner && t.owner == owner && t.key == key; }, gone);
}

bool RunLoop::hasPendingPerform(const void* owner, const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [k, t] : impl_->timers)
        if (t.owner == owner && t.key == key) return true;
    return false;
}

RunLoop::TimePoint RunLoop::now() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->nowLocked();
}

bool RunLoop::isMainThread() const { return std::this_thread::get_id() == impl_->thread; }

void RunLoop::bindToCurrentThread() { impl_->thread = std::this_thread::get_id(); }

void RunLoop::run() {
    if (impl_->io.stopped()) impl_->io.restart();
    impl_->rearm();
    impl_->io.run();
}

void RunLoop::stop() { impl_->io.stop(); }

std::size_t RunLoop::poll() {
    if (impl_->io.stopped()) impl_->io.restart();
    std::size_t n = impl_->io.poll();
    n += impl_->fireDue();
    n += impl_->io.poll();
    return n;
}

bool RunLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    if (impl_->io.stopped()) impl_->io.restart();
    while (!pred()) {
        if (Clock::now() >= deadline) return pred();
        impl_->io.run_one_for(std::chrono::milliseconds(5));
        if (impl_->io.stopped()) impl_->io.restart();
        impl_->fireDue();
    }
    return true;
}

void RunLoop::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

void RunLoop::setVirtualTime(bool on) {
    {
        std::lock_guard lock(impl_->mutex);
        if (on == impl_->virtualTime) return;
        if (on) {
            impl_->virtualNow = Clock::now();
        } else {
            // Timers keep their distance to the virtual now when real time resumes.
            auto shift = Clock::now() - impl_->virtualNow;
            std::map<TimerKey, Timer> moved;
            impl_->dueById.clear();
            for (auto& [k, t] : impl_->timers) {
                TimePoint due = k.first + shift;
                impl_->dueById.emplace(t.id, due);
                moved.emplace(TimerKey{due, t.id}, std::move(t));
            }
            impl_->timers = std::move(moved);
        }
        impl_->virtualTime = on;
    }
    post([this] { impl_->rearm(); });
}

bool RunLoop::isVirtualTime() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->virtualTime;
}

void RunLoop::advance(Duration d) {
    if (!isVirtualTime()) {
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(d));
        return;
    }
    TimePoint target;
    {
        std::lock_guard lock(impl_->mutex);
        target = impl_->nowLocked() + d;
    }
    if (impl_->io.stopped()) impl_->io.restart();
    impl_->io.poll();
    while (impl_->fireOne(target)) impl_->io.poll();
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->virtualTime && impl_->virtualNow < target) impl_->virtualNow = target;
    }
    impl_->io.poll();
    impl_->fireDue();
}

std::size_t RunLoop::pendingTimerCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.size();
}

}  // namespace platform
