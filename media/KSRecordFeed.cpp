#include "media/KSRecordFeed.h"

#include <chrono>

#include "media/KSPacketQueue.h"
#include "platform/Threads.h"

namespace {
constexpr auto kFeedPause = std::chrono::milliseconds(10);
}  // namespace

KSRecordFeed::KSRecordFeed(KSPacketQueue& packets) : packets_(packets) {}

KSRecordFeed::~KSRecordFeed() {
    stop();
    join();
}

void KSRecordFeed::start(Deliver deliver, Log log) {
    std::lock_guard threads(threadMutex_);
    {
        std::lock_guard lock(mutex_);
        if (recording_) {
            return;
        }
    }
    if (thread_.joinable()) {
        thread_.join();  // a feed stopped before; it has left or leaves within 10 ms
    }
    {
        std::lock_guard lock(mutex_);
        recording_ = true;
    }
    thread_ = std::thread([this, deliver = std::move(deliver), log = std::move(log)] {
        id_ = std::this_thread::get_id();
        run(deliver, log);
        id_ = std::thread::id();
    });
}

void KSRecordFeed::stop() {
    {
        std::lock_guard lock(mutex_);
        recording_ = false;
    }
    wake_.notify_all();
}

void KSRecordFeed::join() {
    std::lock_guard threads(threadMutex_);
    platform::joinOrHandOver(thread_);
}

bool KSRecordFeed::isRecording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

bool KSRecordFeed::onFeedThread() const { return id_.load() == std::this_thread::get_id(); }

void KSRecordFeed::run(const Deliver& deliver, const Log& log) {
    log("录制文件线程开始");
    std::unique_lock lock(mutex_);
    while (recording_) {
        lock.unlock();
        if (auto packet = packets_.head()) {
            deliver(packet);
            packets_.popIfHead(packet);
        }
        lock.lock();
        wake_.wait_for(lock, kFeedPause, [&] { return !recording_; });
    }
    lock.unlock();
    log("录制文件线程结束");
}
