#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "media/KSMediaFrame.h"
#include "media/KSVideoFrame.h"

// The decoder's frame queue: decoded sound and pictures waiting for the present thread, oldest
// first, beside the pictures already shown whose buffers the read thread may fill again. One
// lock guards both; no frame is handed on while it is held. The queue also carries the two
// hand-overs between the threads: the read thread waits for room when the queue is full (too
// many frames, or too many bytes of them: a count that suits small pictures would hold a great
// deal of memory in large ones) and is woken once it has drained to half, and the present thread waits while the queue is empty and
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
    std::optional<double> newestPosition() const;       // none when empty
    std::optional<double> nextPicturePosition() const;  // the first picture's behind the head, if any
    // Removes the head when it is still `frame` (the queue may have been emptied meanwhile).
    void popIfHead(const std::shared_ptr<KSMediaFrame>& frame);
    // Empties the queue and the recycled pictures.
    void clear();

    // What a full queue holds: a count of frames and their bytes (byteSize), each a ceiling.
    struct Room {
        std::size_t frames;
        std::size_t bytes = std::numeric_limits<std::size_t>::max();
    };
    // Returns at once while the queue holds at most `room.frames` frames of at most `room.bytes`
    // bytes; otherwise waits until it has drained below half of both or `stop` answers true. The
    // frame that passes a bound is let in, so one picture larger than the bytes still goes.
    void waitForRoom(const Room& room, const std::function<bool()>& stop);
    // The bytes of the queued frames.
    std::size_t byteCount() const;
    // Whether the read thread waits in waitForRoom now.
    bool isWaitingForRoom() const;
    // Sound a waiter for pictures lets gather before it wakes for the sound alone, in seconds.
    static constexpr double kSoundWorthAWake = 0.1;
    // Waits while the queue is empty, until `stop` answers true. `forPicture`: also while it holds
    // only sound, less than kSoundWorthAWake of it.
    void waitForFrames(const std::function<bool()>& stop, bool forPicture = false);
    // Every waiter looks at its stop condition again: call after making one true.
    void wake();

    // A picture shown or passed over, whose buffer may be filled again (a YUV picture's planes,
    // when they are the decoder's, go back to it here).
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
    std::size_t roomBytesAt_ = 0;       // and the bytes
    std::size_t bytes_ = 0;             // of the queued frames
    std::size_t anyWaiting_ = 0;        // waiters for any frame
    std::size_t pictureWaiting_ = 0;    // waiters for a picture (or sound worth a wake)
    std::size_t soundFrames_ = 0;       // sound frames in the queue
    double soundSeconds_ = 0.0;         // and their length

    // A queued frame with the bytes it was counted at.
    struct Entry {
        std::shared_ptr<KSMediaFrame> frame;
        std::size_t bytes;
    };
    void countIn(const Entry& entry);
    void countOut(const Entry& entry);
    bool readyForPicture() const {
        return frames_.size() > soundFrames_ || soundSeconds_ >= kSoundWorthAWake;
    }
    bool hasRoomToResume() const { return frames_.size() < roomAt_ && bytes_ < roomBytesAt_; }
    std::deque<Entry> frames_;
    std::deque<std::shared_ptr<KSVideoFrame>> recycled_;
};
