/*
 * Plays decoded sound by copying waiting frames into the buffers of a platform audio queue.
 * addAudioBuffer appends to the list, and the queue's callback, enqueueAudioBuffer, takes from its
 * head through fillLocked and sends the buffer back. stateMutex_ covers the queue object and
 * listMutex_ the waiting frames; where both are needed, stateMutex_ is taken first. The callback
 * takes only listMutex_, which lets close() stop the queue while holding stateMutex_.
 */
#include "media/KSAudioRenderImp.h"

#include <algorithm>
#include <cstring>

#include "media/KSAudioFrame.h"
#include "platform/services/SharedSlot.h"

std::shared_ptr<KSAudioRender> KSAudioRender::shareInstance() {
    return platform::sharedSlot<KSAudioRender>().get([] { return std::make_shared<KSAudioRenderImp>(); },
                                                     [](KSAudioRender& old) { old.close(); });
}

void KSAudioRender::resetShared() { platform::sharedSlot<KSAudioRender>().reset(); }

KSAudioRenderImp::~KSAudioRenderImp() { close(); }

bool KSAudioRenderImp::setAudioFormat(int sampleRate, int channels) {
    // Called before the lock is taken, because close() locks stateMutex_ itself and the mutex is
    // not recursive.
    close();
    std::lock_guard state(stateMutex_);
    const platform::AudioFormat format{sampleRate, channels};
    auto queue = platform::AudioQueue::newOutput(
        format, [this](platform::AudioQueue& q, platform::AudioQueue::Buffer* b) { enqueueAudioBuffer(q, b); });
    if (!queue) {
        return false;
    }
    {
        std::lock_guard list(listMutex_);
        bytesPerFrame_ = format.bytesPerFrame();
        sampleRate_ = sampleRate;
        headOffset_ = 0;
        packetIndex_ = 0;
    }
    currentPosition_ = 0.0;  // a new stream starts its own clock
    queue_ = std::move(queue);
    for (auto*& b : buffers_) {
        b = queue_->allocateBuffer(kBufferBytes);
        // The list is empty at this point, since frames are refused until isInitialize_ is set
        // below, so the buffers are primed with silence.
        if (!b || readPacketsIntoBuffer(b)) {
            break;
        }
    }
    queue_->setVolume(kVolume);
    std::lock_guard list(listMutex_);
    isInitialize_ = true;
    return true;
}

void KSAudioRenderImp::addAudioBuffer(std::shared_ptr<KSAudioFrame> frame) {
    if (!frame) {
        return;
    }
    std::lock_guard list(listMutex_);
    if (isInitialize_) {
        audioFrames_.push_back(std::move(frame));
    }
}

void KSAudioRenderImp::startPlay() {
    std::lock_guard state(stateMutex_);
    if (queue_) {
        queue_->start();
    }
}

void KSAudioRenderImp::stopPlay() {
    std::lock_guard state(stateMutex_);
    if (queue_) {
        queue_->pause();
    }
}

void KSAudioRenderImp::close() {
    std::unique_ptr<platform::AudioQueue> queue;
    {
        std::lock_guard state(stateMutex_);
        {
            std::lock_guard list(listMutex_);
            // Cleared before the queue stops, so no new frame joins the list while the output is
            // being taken down.
            isInitialize_ = false;
        }
        queue = std::move(queue_);
        std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
        if (queue) {
            // listMutex_ must not be held here: a refill under way needs it to finish, and a stop
            // that waits for that refill would never return.
            queue->stop();  // no refill runs once this returns
        }
    }
    queue.reset();
    std::lock_guard list(listMutex_);
    audioFrames_.clear();
    headOffset_ = 0;
    audiobuff_.clear();
    audiobuff_.shrink_to_fit();
}

double KSAudioRenderImp::playPosition() const { return currentPosition_; }

void KSAudioRenderImp::setPlayPosition(double position) {
    // Moves forward only; the negated test also turns away a NaN.
    if (!(position > currentPosition_)) {
        return;
    }
    {
        std::lock_guard list(listMutex_);
        // Frames are judged by their start. With frames at 1.0, 1.5 and 2.0, a move to 1.6 drops
        // the first two, even if the second reaches past 1.6.
        while (!audioFrames_.empty() && audioFrames_.front()->position() < position) {
            audioFrames_.pop_front();
            headOffset_ = 0;
        }
    }
    currentPosition_ = position;
}

bool KSAudioRenderImp::fillLocked(platform::AudioQueue::Buffer* buffer, bool movePosition) {
    // Frames without samples would leave a buffer out of circulation: skip them.
    while (!audioFrames_.empty() && audioFrames_.front()->samples().size() <= headOffset_) {
        audioFrames_.pop_front();
        headOffset_ = 0;
    }
    if (audioFrames_.empty()) {
        // Silence leaves currentPosition_ alone, so the play position stands still while no frame
        // waits.
        audiobuff_.assign(kSilenceBytes, 0);
        const std::uint32_t n = std::min(kSilenceBytes, buffer->capacity);
        std::memcpy(buffer->audioData, audiobuff_.data(), n);
        buffer->byteSize = n;
        return n > 0;
    }
    const auto& frame = audioFrames_.front();
    const auto& samples = frame->samples();
    if (movePosition) {
        const double bytesPerSecond = static_cast<double>(sampleRate_) * bytesPerFrame_;
        // The part of the frame already played is added to its start. At 44,100 Hz and 4 bytes per
        // sample frame, an offset of 65,536 bytes is 65,536 / 176,400, about 0.37 s.
        currentPosition_ = frame->position() + (bytesPerSecond > 0 ? headOffset_ / bytesPerSecond : 0.0);
    }
    // Whole sample frames only, so a piece never splits the channels of one instant.
    const std::size_t room = buffer->capacity - buffer->capacity % static_cast<std::uint32_t>(bytesPerFrame_);
    const std::size_t n = std::min(samples.size() - headOffset_, room);
    std::memcpy(buffer->audioData, samples.data() + headOffset_, n);
    buffer->byteSize = static_cast<std::uint32_t>(n);
    headOffset_ += n;
    if (headOffset_ >= samples.size()) {
        audioFrames_.pop_front();
        headOffset_ = 0;
    }
    return n > 0;
}

// Runs with stateMutex_ held by setAudioFormat, so queue_ is read here without locking it again.
bool KSAudioRenderImp::readPacketsIntoBuffer(platform::AudioQueue::Buffer* buffer) {
    std::lock_guard list(listMutex_);
    if (!buffer || !fillLocked(buffer, false)) {
        return true;
    }
    if (queue_) {
        queue_->enqueueBuffer(buffer);
    }
    packetIndex_ += kNumPacketsToRead;
    return false;
}

void KSAudioRenderImp::enqueueAudioBuffer(platform::AudioQueue& queue, platform::AudioQueue::Buffer* buffer) {
    if (!buffer) {
        return;
    }
    std::lock_guard list(listMutex_);
    if (audioFrames_.size() > kMostWaitingFrames) {
        audioFrames_.erase(audioFrames_.begin(), audioFrames_.begin() + kDroppedWhenFull);
        // The head frame was among those dropped, so its offset must not carry over to the new
        // head. With 51 frames waiting, 31 remain.
        headOffset_ = 0;
    }
    if (fillLocked(buffer, true)) {
        queue.enqueueBuffer(buffer);
        packetIndex_ += kNumPacketsToRead;
    }
}

platform::AudioQueue* KSAudioRenderImp::playAudioQueue() const {
    std::lock_guard state(stateMutex_);
    return queue_.get();
}

bool KSAudioRenderImp::isInitialize() const {
    std::lock_guard list(listMutex_);
    return isInitialize_;
}

std::size_t KSAudioRenderImp::waitingFrameCount() const {
    std::lock_guard list(listMutex_);
    return audioFrames_.size();
}
