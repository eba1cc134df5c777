#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/media/AudioFormat.h"

namespace platform {

class AudioSink;

// A sound output in the manner of an audio queue: the owner allocates buffers, fills them with
// 16-bit PCM and enqueues them; the queue plays them in order, at the pace of its sink, on a
// thread of its own, and hands every played buffer back through the callback on that thread,
// where the owner refills and enqueues it again. The sink comes from AudioSink::makeForOutput
// (DASHCAM_AUDIO); a sink that cannot be opened is replaced by the null sink, with a log line.
//
// The volume is a gain applied to every sample (1.0 is unity); samples that would leave the
// 16-bit range are clamped to it, never wrapped.
//
// Threads: every operation is thread-safe. The callback runs on the queue's thread, one buffer
// at a time, without the queue's lock held, so it may enqueue. The queue must not be destroyed
// from its own callback.
class AudioQueue {
public:
    struct Buffer {
        std::uint8_t* audioData = nullptr;
        std::uint32_t capacity = 0;  // bytes
        std::uint32_t byteSize = 0;  // bytes to play, set by the owner before enqueueing
    };
    using Callback = std::function<void(AudioQueue& queue, Buffer* buffer)>;

    // A new output, not yet running; nothing and an error for a format it cannot play.
    static std::unique_ptr<AudioQueue> newOutput(const AudioFormat& format, Callback callback,
                                                 Error* error = nullptr);
    ~AudioQueue();  // stops at once and releases every buffer
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    // A buffer of `capacity` bytes owned by the queue; null when capacity is 0.
    Buffer* allocateBuffer(std::uint32_t capacity);
    // Releases a buffer; false for one that is queued, playing or not this queue's.
    bool freeBuffer(Buffer* buffer);
    // Queues a buffer to be played after those already queued; false for a buffer that is not
    // this queue's, is already queued, or states more bytes than it holds. A trailing partial
    // frame (fewer bytes than one sample of every channel) is not played.
    bool enqueueBuffer(Buffer* buffer);

    // Starts or resumes playing.
    void start();
    // Stops playing; queued buffers wait.
    void pause();
    // Stops at once: queued buffers are dropped without callbacks, the sound in the sink is
    // discarded, and the callback in progress (if any) has returned when this returns (unless
    // called from the callback itself). The queue can be started again.
    void stop();

    void setVolume(double gain);
    double volume() const;

    const AudioFormat& format() const { return format_; }
    bool isRunning() const;
    std::size_t queuedBufferCount() const;

private:
    AudioQueue(const AudioFormat& format, Callback callback, std::unique_ptr<AudioSink> sink);
    void run();
    bool owns(const Buffer* buffer) const;
    void copyWithGain(const Buffer& buffer, std::size_t frames);

    const AudioFormat format_;
    const Callback callback_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::unique_ptr<AudioSink> sink_;
    bool sinkOpen_ = true;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::vector<std::unique_ptr<std::uint8_t[]>> storage_;
    std::deque<Buffer*> queued_;
    Buffer* playing_ = nullptr;
    bool inCallback_ = false;
    bool running_ = false;
    bool exit_ = false;
    std::uint64_t generation_ = 0;  // bumped by stop(): a buffer in play from before is not called back
    double volume_ = 1.0;
    std::vector<std::int16_t> scratch_;
    std::thread thread_;
};

}  // namespace platform
