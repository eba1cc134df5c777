#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A queue that runs its blocks one after another on a thread of its own.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // runs what is queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> fn);
    // Runs fn on the queue and waits for it (not at all once stopped). Must not be called from
    // the queue itself.
    void sync(const std::function<void()>& fn);
    // Waits until everything queued so far has run.
    void waitIdle();
    bool isCurrent() const;
    const std::string& label() const { return label_; }
    // The end of the process, for a queue that is never destroyed: runs what is queued, joins
    // the thread, and drops blocks queued afterwards. Not from the queue itself.
    void stop();

private:
    void loop();
    std::string label_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> work_;
    bool busy_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

// A small pool of worker threads for background blocks (thumbnails, uploads, clock sync).
class BackgroundQueue {
public:
    explicit BackgroundQueue(unsigned threads = 4);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    // Never destroyed; platform::Shutdown stops it.
    static BackgroundQueue& global();
    // The end of the process: drops the blocks that wait, lets running ones finish and joins
    // the workers; blocks queued afterwards are dropped.
    void stop();

    void async(std::function<void()> fn);
    void waitIdle();

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> work_;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform
