#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "media/KSAudioRender.h"
#include "platform/media/AudioQueue.h"

// The sound output over the platform's audio queue. Decoded frames wait in a list; three
// buffers of 65,536 bytes circulate through the queue, each refilled on the queue's own thread
// with the oldest waiting frame, or with 8,192 bytes of silence when none waits, so the queue
// never runs dry. When more than 50 frames wait, the 20 oldest are dropped. A frame larger than
// one buffer is played in pieces over several buffers; a frame without samples is skipped.
//
// Threads: set-up, start and close come from the player's thread; `addAudioBuffer`,
// `playPosition` and `setPlayPosition` from the decoder's present thread; refills from the
// queue's thread. The waiting list has its own lock, held while a frame is copied.
class KSAudioRenderImp : public KSAudioRender {
public:
    static constexpr std::uint32_t kBufferBytes = 65536;
    static constexpr int kBufferCount = 3;
    static constexpr std::uint32_t kSilenceBytes = 8192;
    static constexpr std::uint32_t kNumPacketsToRead = 8192;
    static constexpr std::size_t kMostWaitingFrames = 50;
    static constexpr std::size_t kDroppedWhenFull = 20;
    // The queue's volume: twice the nominal full volume; samples are clamped, not wrapped.
    static constexpr double kVolume = 2.0;

    KSAudioRenderImp() = default;
    ~KSAudioRenderImp() override;

    bool setAudioFormat(int sampleRate, int channels) override;
    void addAudioBuffer(std::shared_ptr<KSAudioFrame> frame) override;
    void startPlay() override;
    void stopPlay() override;
    void close() override;
    double playPosition() const override;
    void setPlayPosition(double position) override;

    // The queue's output callback: refills one played buffer and queues it again.
    void enqueueAudioBuffer(platform::AudioQueue& queue, platform::AudioQueue::Buffer* buffer);
    // Primes a buffer at set-up; answers true when nothing was queued.
    bool readPacketsIntoBuffer(platform::AudioQueue::Buffer* buffer);

    platform::AudioQueue* playAudioQueue() const;
    bool isInitialize() const;
    std::size_t waitingFrameCount() const;
    std::int64_t packetIndex() const { return packetIndex_; }

private:
    // Copies the next piece of sound (the head frame's rest, up to one buffer, or silence)
    // into the buffer; answers false when there was nothing to copy. Under listMutex_.
    bool fillLocked(platform::AudioQueue::Buffer* buffer, bool movePosition);

    mutable std::mutex stateMutex_;  // the queue and its buffers (player's thread)
    std::unique_ptr<platform::AudioQueue> queue_;
    platform::AudioQueue::Buffer* buffers_[kBufferCount] = {};

    mutable std::mutex listMutex_;  // the waiting list and what belongs to the refill
    std::deque<std::shared_ptr<KSAudioFrame>> audioFrames_;
    std::size_t headOffset_ = 0;  // bytes of the head frame already played
    std::vector<std::uint8_t> audiobuff_;  // silence
    int bytesPerFrame_ = 2;
    int sampleRate_ = 0;
    bool isInitialize_ = false;

    std::atomic<double> currentPosition_{0.0};
    std::atomic<std::int64_t> packetIndex_{0};
};
