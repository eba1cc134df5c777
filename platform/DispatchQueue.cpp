/*
 * Runs blocks on worker threads, either strictly one after another or on a small pool. In both
 * queues async() puts a block in a list under the mutex and wakes a worker, whose loop takes
 * blocks from the front and runs them with the mutex released, so a block may queue further ones.
 * A second condition variable tells waitIdle() when nothing is queued or running. The queues end
 * differently: the serial one drains its work, while the pool's stop() discards blocks that have
 * not started.
 */
#include "platform/DispatchQueue.h"

#include "platform/NeverDestroyed.h"
#include "platform/Shutdown.h"
#include "platform/Threads.h"

namespace platform {

// thread_ is the last member declared, so the mutex, the conditions and the flags exist before
// loop() uses them.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { loop(); }) {}

SerialQueue::~SerialQueue() { stop(); }

void SerialQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // The check allows a second stop(), as when the destructor follows an explicit one. stopped_
    // is set only after the join, so blocks queued by a block during the drain are still accepted
    // and run.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

void SerialQueue::async(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;  // the process is ending: dropped
        work_.push_back(std::move(fn));
    }
    cv_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& fn) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;  // nobody would run it
    }
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    async([&] {
        fn();
        std::lock_guard lock(m);
        finished = true;
        // Notifying under the lock keeps the waiting caller from returning, and so destroying m
        // and done, before notify_one() has finished.
        done.notify_one();
    });
    std::unique_lock lock(m);
    done.wait(lock, [&] { return finished; });
}

void SerialQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    // A running block has already left work_, hence the test of busy_. Called from a block of this
    // queue, this would wait forever.
    idle_.wait(lock, [this] { return work_.empty() && !busy_; });
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::loop() {
    nameThisThread(label_);
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty()) return;  // stopping with nothing left
        auto fn = std::move(work_.front());
        work_.pop_front();
        busy_ = true;
        lock.unlock();
        fn();
        lock.lock();
        busy_ = false;
        if (work_.empty()) idle_.notify_all();
    }
}

BackgroundQueue::BackgroundQueue(unsigned threads) {
    // Without a worker, queued blocks would never run.
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

// Unlike stop(), this leaves the waiting blocks in place, and the workers run them before they
// exit.
BackgroundQueue::~BackgroundQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

BackgroundQueue& BackgroundQueue::global() {
    // Never destroyed: the process's orderly end drops what waits and joins the workers while
    // everything they may touch still exists.
    static BackgroundQueue& queue = neverDestroyed([] {
        auto* q = new BackgroundQueue(4);
        Shutdown::atShutdown("background queue", [q] { q->stop(); });
        return q;
    });
    return queue;
}

void BackgroundQueue::stop() {
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Swapping moves the blocks out, so they are destroyed after the lock is released; a
            // capture whose destructor calls async() would otherwise deadlock.
            dropped.swap(work_);
        }
        // Their captures go before the running blocks are waited for.
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void BackgroundQueue::async(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // the process is ending: dropped
        work_.push_back(std::move(fn));
    }
    cv_.notify_one();
}

void BackgroundQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return work_.empty() && running_ == 0; });
}

void BackgroundQueue::loop() {
    nameThisThread("background");
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty()) return;
        auto fn = std::move(work_.front());
        work_.pop_front();
        // Counted before the lock is released, so waitIdle() never sees an empty list while a
        // taken block is still uncounted. Blocks start in queue order but may overlap and finish
        // in any order.
        ++running_;
        lock.unlock();
        fn();
        lock.lock();
        --running_;
        if (work_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace platform
