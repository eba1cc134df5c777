#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "media/KSMediaFrame.h"
#include "media/KSVideoFrame.h"

// The decoder's frame queue: decoded sound and pictures waiting for the present thread, oldest
// first, beside the pictures already shown whose buffers the read thread may fill again. One
// lock guards both; no frame is handed on while it is held. The queue also carries the two
// hand-overs between the threads: the read thread waits for room when the queue is full and is
// woken once it has drained to half, and the present thread waits while the queue is empty and
// is woken by the frame that ends the wait (with a picture stream: by the next picture, or by
// sound enough to be worth a wake on its own, so sound rides along with the pictures). No
// signal can be lost between a waiter's check and its sleep, so no wait needs a time-out;
// `wake` makes every waiter look at its stop condition again.
//
// Threads: the read thread appends frames, takes recycled pictures and waits for room; the
// present thread reads the head and the newest frame, removes the head, gives shown pictures
// back and waits for frames; any thread counts and empties it (seeking, a change of frame
// format, closing) and wakes the waiters.
class KSFrameQueue {
public:
    // Shown pictures kept for reuse: enough for a steady stream; a burst leaves none behind.
    static constexpr std::size_t kMostRecycled = 8;

    void push(std::shared_ptr<KSMediaFrame> frame);
    std::size_t count() const;
    std::shared_ptr<KSMediaFrame> head() const;    // null when empty
    std::shared_ptr<KSMediaFrame> newest() const;  // null when empty
    // Removes the head when it is still `frame` (the queue may have been emptied meanwhile).
    void popIfHead(const std::shared_ptr<KSMediaFrame>& frame);
    // Empties the queue and the recycled pictures.
    void clear();

    // Returns at once while the queue holds at most `limit` frames; otherwise waits until it has
    // drained below half of `limit` or `stop` answers true.
    void waitForRoom(std::size_t limit, const std::function<bool()>& stop);
    // Whether the read thread waits in waitForRoom now.
    bool isWaitingForRoom() const;
    // Sound a waiter for pictures lets gather before it wakes for the sound alone, in seconds.
    static constexpr double kSoundWorthAWake = 0.1;
    // Waits while the queue is empty, until `stop` answers true. `forPicture`: also while it holds
    // only sound, less than kSoundWorthAWake of it.
    void waitForFrames(const std::function<bool()>& stop, bool forPicture = false);
    // Every waiter looks at its stop condition again: call after making one true.
    void wake();

    // A shown picture whose buffer may be filled again.
    void recycle(std::shared_ptr<KSVideoFrame> frame);
    // A recycled picture of this kind, or a new one.
    template <class T>
    std::shared_ptr<T> takeRecycled() {
        {
            std::lock_guard lock(mutex_);
            for (auto it = recycled_.begin(); it != recycled_.end(); ++it) {
                if (auto typed = std::dynamic_pointer_cast<T>(*it)) {
                    recycled_.erase(it);
                    return typed;
                }
            }
        }
        return std::make_shared<T>();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable roomCv_;    // the read thread, waiting for room
    std::condition_variable framesCv_;  // the present thread (or a caller), waiting for frames
    std::size_t roomAt_ = 0;            // while the read thread waits: the count that wakes it
    std::size_t anyWaiting_ = 0;        // waiters for any frame
    std::size_t pictureWaiting_ = 0;    // waiters for a picture (or sound worth a wake)
    std::size_t soundFrames_ = 0;       // sound frames in the queue
    double soundSeconds_ = 0.0;         // and their length

    void countIn(const KSMediaFrame& frame);
    void countOut(const KSMediaFrame& frame);
    bool readyForPicture() const {
        return frames_.size() > soundFrames_ || soundSeconds_ >= kSoundWorthAWake;
    }
    std::deque<std::shared_ptr<KSMediaFrame>> frames_;
    std::deque<std::shared_ptr<KSVideoFrame>> recycled_;
};
