#include "media/KSFrameQueue.h"

void KSFrameQueue::push(std::shared_ptr<KSMediaFrame> frame) {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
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
    std::lock_guard lock(mutex_);
    if (!frames_.empty() && frames_.front() == frame) {
        frames_.pop_front();
    }
}

void KSFrameQueue::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    recycled_.clear();
}

void KSFrameQueue::recycle(std::shared_ptr<KSVideoFrame> frame) {
    std::lock_guard lock(mutex_);
    recycled_.push_back(std::move(frame));
    if (recycled_.size() > kMostRecycled) {
        recycled_.pop_front();
    }
}
