#include "media/KSFrameQueue.h"

#include <algorithm>

void KSFrameQueue::countIn(const KSMediaFrame& frame) {
    if (frame.type() == KSMediaFrame::kTypeAudio) {
        ++soundFrames_;
        soundSeconds_ += std::max(0.0, frame.duration());
    }
}

void KSFrameQueue::countOut(const KSMediaFrame& frame) {
    if (frame.type() == KSMediaFrame::kTypeAudio) {
        --soundFrames_;
        soundSeconds_ = soundFrames_ == 0 ? 0.0 : std::max(0.0, soundSeconds_ - std::max(0.0, frame.duration()));
    }
}

void KSFrameQueue::push(std::shared_ptr<KSMediaFrame> frame) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        const bool wasReadyForPicture = readyForPicture();
        countIn(*frame);
        frames_.push_back(std::move(frame));
        // Only the frame that ends a wait wakes anyone.
        wake = (anyWaiting_ > 0 && frames_.size() == 1) ||
               (pictureWaiting_ > 0 && !wasReadyForPicture && readyForPicture());
    }
    // Signalled after the lock is let go, so the waiter does not wake into a lock still held.
    if (wake) {
        framesCv_.notify_all();
    }
}

std::size_t KSFrameQueue::count() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

std::shared_ptr<KSMediaFrame> KSFrameQueue::head() const {
    std::lock_guard lock(mutex_);
    return frames_.empty() ? nullptr : frames_.front();
}

std::shared_ptr<KSMediaFrame> KSFrameQueue::newest() const {
    std::lock_guard lock(mutex_);
    return frames_.empty() ? nullptr : frames_.back();
}

void KSFrameQueue::popIfHead(const std::shared_ptr<KSMediaFrame>& frame) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!frames_.empty() && frames_.front() == frame) {
            countOut(*frames_.front());
            frames_.pop_front();
            if (roomAt_ > 0 && frames_.size() < roomAt_) {
                roomAt_ = 0;
                wake = true;
            }
        }
    }
    if (wake) {
        roomCv_.notify_all();
    }
}

void KSFrameQueue::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    recycled_.clear();
    soundFrames_ = 0;
    soundSeconds_ = 0.0;
    if (roomAt_ > 0) {
        roomAt_ = 0;
        roomCv_.notify_all();
    }
}

void KSFrameQueue::waitForRoom(std::size_t limit, const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    if (frames_.size() <= limit) {
        return;
    }
    const std::size_t resume = std::max<std::size_t>(1, limit / 2);
    while (frames_.size() >= resume && !stop()) {
        roomAt_ = resume;
        roomCv_.wait(lock);
    }
    roomAt_ = 0;
}

bool KSFrameQueue::isWaitingForRoom() const {
    std::lock_guard lock(mutex_);
    return roomAt_ > 0;
}

void KSFrameQueue::waitForFrames(const std::function<bool()>& stop, bool forPicture) {
    std::unique_lock lock(mutex_);
    std::size_t& waiting = forPicture ? pictureWaiting_ : anyWaiting_;
    ++waiting;
    framesCv_.wait(lock, [&] { return (forPicture ? readyForPicture() : !frames_.empty()) || stop(); });
    --waiting;
}

void KSFrameQueue::wake() {
    std::lock_guard lock(mutex_);
    roomCv_.notify_all();
    framesCv_.notify_all();
}

void KSFrameQueue::recycle(std::shared_ptr<KSVideoFrame> frame) {
    std::lock_guard lock(mutex_);
    recycled_.push_back(std::move(frame));
    if (recycled_.size() > kMostRecycled) {
        recycled_.pop_front();
    }
}
