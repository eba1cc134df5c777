/*
 * Holds decoded frames in order between the thread that pushes them and the one that pops the
 * head, with totals of bytes and sound that change with the frames under one mutex. A reader over
 * its limits sleeps in waitForRoom until popIfHead or clear makes room; a taker sleeps in
 * waitForFrames until push brings what it needs. Both waits also end through their stop test,
 * which wake makes them repeat.
 */
#include "media/KSFrameQueue.h"

#include <algorithm>

#include "media/KSVideoFrameYUV.h"

void KSFrameQueue::countIn(const Entry& entry) {
    bytes_ += entry.bytes;
    if (entry.frame->type() == KSMediaFrame::kTypeAudio) {
        ++soundFrames_;
        soundSeconds_ += std::max(0.0, entry.frame->duration());
    }
}

void KSFrameQueue::countOut(const Entry& entry) {
    bytes_ -= entry.bytes;
    if (entry.frame->type() == KSMediaFrame::kTypeAudio) {
        --soundFrames_;
        // Set to exactly 0 with the last sound frame, so rounding errors from adding and
        // subtracting durations cannot build up.
        soundSeconds_ =
            soundFrames_ == 0 ? 0.0 : std::max(0.0, soundSeconds_ - std::max(0.0, entry.frame->duration()));
    }
}

void KSFrameQueue::push(std::shared_ptr<KSMediaFrame> frame) {
    const std::size_t bytes = frame->byteSize();  // the read thread still owns the frame
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        const bool wasReadyForPicture = readyForPicture();
        frames_.push_back({std::move(frame), bytes});
        countIn(frames_.back());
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
    return frames_.empty() ? nullptr : frames_.front().frame;
}

std::shared_ptr<KSMediaFrame> KSFrameQueue::newest() const {
    std::lock_guard lock(mutex_);
    return frames_.empty() ? nullptr : frames_.back().frame;
}

std::optional<double> KSFrameQueue::newestPosition() const {
    std::lock_guard lock(mutex_);
    return frames_.empty() ? std::nullopt : std::optional<double>(frames_.back().frame->position());
}

std::optional<double> KSFrameQueue::nextPicturePosition() const {
    std::lock_guard lock(mutex_);
    // The search starts behind the head; an empty queue has no element to step over, hence the 0.
    const auto it = std::find_if(std::next(frames_.begin(), frames_.empty() ? 0 : 1), frames_.end(),
                                 [](const Entry& e) { return e.frame->type() == KSMediaFrame::kTypeVideo; });
    return it == frames_.end() ? std::nullopt : std::optional<double>(it->frame->position());
}

void KSFrameQueue::popIfHead(const std::shared_ptr<KSMediaFrame>& frame) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // The caller got the frame from an earlier call, and a clear may have emptied the queue
        // since; then nothing is popped.
        if (!frames_.empty() && frames_.front().frame == frame) {
            countOut(frames_.front());
            frames_.pop_front();
            if (roomAt_ > 0 && hasRoomToResume()) {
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
    bytes_ = 0;
    if (roomAt_ > 0) {
        roomAt_ = 0;
        roomCv_.notify_all();
    }
}

void KSFrameQueue::waitForRoom(const Room& room, const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    if (frames_.size() <= room.frames && bytes_ <= room.bytes) {
        return;
    }
    // Half the limit, so a waiting reader sleeps until a batch fits: a limit of 10 frames gives a
    // mark of 5. A limit of 1 would halve to 0, which in roomAt_ means nobody waits, hence the
    // minimum of 1.
    const std::size_t resume = std::max<std::size_t>(1, room.frames / 2);
    const std::size_t resumeBytes = std::max<std::size_t>(1, room.bytes / 2);
    while (!stop()) {
        // Set anew on each turn, since popIfHead and clear zero it before they notify.
        roomAt_ = resume;
        roomBytesAt_ = resumeBytes;
        if (hasRoomToResume()) {
            break;
        }
        roomCv_.wait(lock);
    }
    roomAt_ = 0;
}

std::size_t KSFrameQueue::byteCount() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

bool KSFrameQueue::isWaitingForRoom() const {
    std::lock_guard lock(mutex_);
    return roomAt_ > 0;
}

void KSFrameQueue::waitForFrames(const std::function<bool()>& stop, bool forPicture) {
    std::unique_lock lock(mutex_);
    std::size_t& waiting = forPicture ? pictureWaiting_ : anyWaiting_;
    ++waiting;
    // stop runs with the mutex held, so it must not call back into the queue.
    framesCv_.wait(lock, [&] { return (forPicture ? readyForPicture() : !frames_.empty()) || stop(); });
    --waiting;
}

void KSFrameQueue::wake() {
    // With the lock held, the notice cannot fall between a waiter's stop test and its sleep and be
    // lost; what stop reads must change before this call.
    std::lock_guard lock(mutex_);
    roomCv_.notify_all();
    framesCv_.notify_all();
}

void KSFrameQueue::recycle(std::shared_ptr<KSVideoFrame> frame) {
    if (!frame) {
        return;
    }
    if (frame->format() == KSVideoFrame::kFormatYUV) {
        static_cast<KSVideoFrameYUV&>(*frame).releasePlanes();  // the decoder's buffer goes back
    }
    std::lock_guard lock(mutex_);
    recycled_.push_back(std::move(frame));
    if (recycled_.size() > kMostRecycled) {
        recycled_.pop_front();
    }
}
