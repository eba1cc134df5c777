/*
 * Hands queued packets to a callback on a separate thread, at most one per pass. start sets
 * recording_ and run loops until stop clears it; run does not drain the queue on its way out.
 */
#include "media/KSRecordFeed.h"

#include <chrono>

#include "media/KSPacketQueue.h"

namespace {
constexpr auto kFeedPause = std::chrono::milliseconds(10);
}  // namespace

KSRecordFeed::KSRecordFeed(KSPacketQueue& packets) : packets_(packets) {}

KSRecordFeed::~KSRecordFeed() {
    stop();
    join();
}

void KSRecordFeed::start(Deliver deliver, Log log) {
    // A feed stopped before is joined first: it has left or leaves within 10 ms.
    thread_.start(
        [this](bool) {
            std::lock_guard lock(mutex_);
            return !recording_;
        },
        [this] {
            std::lock_guard lock(mutex_);
            recording_ = true;
        },
        [this, deliver = std::move(deliver), log = std::move(log)] { run(deliver, log); });
}

void KSRecordFeed::stop() {
    {
        std::lock_guard lock(mutex_);
        recording_ = false;
    }
    wake_.notify_all();
}

void KSRecordFeed::join() { thread_.join(); }

bool KSRecordFeed::isRecording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

bool KSRecordFeed::onFeedThread() const { return thread_.isCurrent(); }

void KSRecordFeed::run(const Deliver& deliver, const Log& log) {
    log("录制文件线程开始");
    std::unique_lock lock(mutex_);
    while (recording_) {
        // Unlocked during the delivery, so stop and isRecording do not wait for a slow deliver.
        lock.unlock();
        if (auto packet = packets_.head()) {
            deliver(packet);
            packets_.popIfHead(packet);
        }
        lock.lock();
        // The predicate is checked before sleeping, so a stop made during deliver, whose notify
        // found no waiter, still ends the loop without the pause.
        wake_.wait_for(lock, kFeedPause, [&] { return !recording_; });
    }
    lock.unlock();
    log("录制文件线程结束");
}
