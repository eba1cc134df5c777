#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "media/KSMediaFrame.h"
#include "media/KSVideoFrame.h"

// The decoder's frame queue: decoded sound and pictures waiting for the present thread, oldest
// first, beside the pictures already shown whose buffers the read thread may fill again. One
// lock guards both; no frame is handed on while it is held.
//
// Threads: the read thread appends frames and takes recycled pictures; the present thread reads
// the head and the newest frame, removes the head and gives shown pictures back; any thread
// counts and empties it (seeking, a change of frame format, closing).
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
    std::deque<std::shared_ptr<KSMediaFrame>> frames_;
    std::deque<std::shared_ptr<KSVideoFrame>> recycled_;
};
