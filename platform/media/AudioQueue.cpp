/*
 * Plays queued PCM buffers through a sink on a worker thread and hands each one back to its owner
 * as its sound runs out. Control calls change the shared state under one mutex and signal wake_;
 * the worker in run() takes the front buffer, copies it with gain into the sink, waits on the
 * sink's clock, then calls the owner without the lock. stop() bumps a generation counter so that
 * the worker abandons the buffer in hand, and waits on idle_ until it has let go.
 */
#include "platform/media/AudioQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/Log.h"
#include "platform/media/AudioSink.h"
#include "platform/media/NullAudioSink.h"

namespace platform {

namespace {
// The queue hands a buffer back when its sound has nearly played, so the owner refills in time.
constexpr double kLeadSeconds = 0.02;
// Upper bound for one sleep while a buffer plays, so the sink's clock is read again at least this
// often; a pause makes an earlier estimate too short.
constexpr auto kLongestWait = std::chrono::milliseconds(20);
}  // namespace

std::unique_ptr<AudioQueue> AudioQueue::newOutput(const AudioFormat& format, Callback callback, Error* error) {
    if (!format.isValid()) {
        if (error) {
            *error = Error{"platform.audio", 1, "unsupported audio format"};
        }
        return nullptr;
    }
    std::unique_ptr<AudioSink> sink = AudioSink::makeForOutput();
    // The first failure goes to a local error, so the caller's error stays untouched when the null
    // sink takes over.
    Error sinkError;
    if (!sink->open(format, &sinkError)) {
        Log::write("audio: " + sinkError.description + "; playing to no device");
        sink = std::make_unique<NullAudioSink>();
        if (!sink->open(format, error)) {
            return nullptr;
        }
    }
    return std::unique_ptr<AudioQueue>(new AudioQueue(format, std::move(callback), std::move(sink)));
}

AudioQueue::AudioQueue(const AudioFormat& format, Callback callback, std::unique_ptr<AudioSink> sink)
    : format_(format), callback_(std::move(callback)), sink_(std::move(sink)) {
    // Started in the body, once every member is initialised, because run() uses the mutex, the
    // queue and the sink at once.
    thread_ = std::thread([this] { run(); });
}

AudioQueue::~AudioQueue() {
    stop();
    {
        // exit_ is set under the lock so the worker cannot miss the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        exit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    sink_->close();
}

AudioQueue::Buffer* AudioQueue::allocateBuffer(std::uint32_t capacity) {
    if (capacity == 0) {
        return nullptr;
    }
    auto bytes = std::make_unique<std::uint8_t[]>(capacity);
    auto buffer = std::make_unique<Buffer>();
    buffer->audioData = bytes.get();
    buffer->capacity = capacity;
    std::lock_guard lock(mutex_);
    // storage_ and buffers_ grow together: index i in one belongs to index i in the other, which
    // freeBuffer() relies on.
    storage_.push_back(std::move(bytes));
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

bool AudioQueue::owns(const Buffer* buffer) const {
    return std::any_of(buffers_.begin(), buffers_.end(), [&](const auto& b) { return b.get() == buffer; });
}

bool AudioQueue::freeBuffer(Buffer* buffer) {
    std::lock_guard lock(mutex_);
    // playing_ stays set until the callback has returned, so a buffer cannot be freed from within
    // its own callback.
    if (!buffer || !owns(buffer) || buffer == playing_ ||
        std::find(queued_.begin(), queued_.end(), buffer) != queued_.end()) {
        return false;
    }
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        if (buffers_[i].get() == buffer) {
            buffers_.erase(buffers_.begin() + static_cast<std::ptrdiff_t>(i));
            storage_.erase(storage_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return true;
}

bool AudioQueue::enqueueBuffer(Buffer* buffer) {
    {
        std::lock_guard lock(mutex_);
        // A buffer equal to playing_ is accepted here, which is what lets the callback refill and
        // enqueue the one it was just given.
        if (!buffer || !owns(buffer) || buffer->byteSize > buffer->capacity ||
            std::find(queued_.begin(), queued_.end(), buffer) != queued_.end()) {
            return false;
        }
        queued_.push_back(buffer);
    }
    wake_.notify_all();
    return true;
}

void AudioQueue::start() {
    {
        std::lock_guard lock(mutex_);
        // stop() closed the sink, so a restart has to open it again; after a mere pause it is
        // still open and keeps its buffered sound.
        if (!sinkOpen_) {
            Error error;
            sinkOpen_ = sink_->open(format_, &error);
            if (!sinkOpen_) {
                Log::write("audio: " + error.description);
            }
        }
        running_ = true;
        sink_->resume();
    }
    wake_.notify_all();
}

void AudioQueue::pause() {
    std::lock_guard lock(mutex_);
    running_ = false;
    sink_->pause();
}

void AudioQueue::stop() {
    std::unique_lock lock(mutex_);
    running_ = false;
    // The worker compares this with the value it took along with its buffer; a difference ends its
    // wait and suppresses the callback.
    ++generation_;
    queued_.clear();
    wake_.notify_all();
    // On the queue's own thread this wait would never end, since it would be waiting for the very
    // callback that called stop().
    if (std::this_thread::get_id() != thread_.get_id()) {
        idle_.wait(lock, [&] { return !inCallback_ && playing_ == nullptr; });
    }
    if (sinkOpen_) {
        sink_->close();
        sinkOpen_ = false;
    }
}

void AudioQueue::setVolume(double gain) {
    std::lock_guard lock(mutex_);
    // NaN, infinite and negative gains all become silence. A new gain applies from the next buffer
    // the worker takes; samples already in the sink keep the old one.
    volume_ = std::isfinite(gain) && gain > 0.0 ? gain : 0.0;
}

double AudioQueue::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

bool AudioQueue::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t AudioQueue::queuedBufferCount() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
}

// Works on scratch_ so the owner's samples stay unchanged. Must be called with the lock held, as
// it reads volume_. With a gain of 1.5, a sample of 30000 becomes 45000 and is clamped to 32767.
void AudioQueue::copyWithGain(const Buffer& buffer, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
    scratch_.resize(count);
    std::memcpy(scratch_.data(), buffer.audioData, count * sizeof(std::int16_t));
    if (volume_ == 1.0) {
        return;
    }
    for (std::int16_t& s : scratch_) {
        const double v = std::round(s * volume_);
        s = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
}

void AudioQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return exit_ || (running_ && !queued_.empty()); });
        if (exit_) {
            return;
        }
        Buffer* buffer = queued_.front();
        queued_.pop_front();
        playing_ = buffer;
        const std::uint64_t generation = generation_;
        // Integer division drops a partial frame: 4098 bytes of stereo, at 4 bytes a frame, give
        // 1024 frames and leave 2 bytes unplayed.
        const std::size_t frames = buffer->byteSize / static_cast<std::uint32_t>(format_.bytesPerFrame());
        if (frames > 0 && sinkOpen_) {
            copyWithGain(*buffer, frames);
            sink_->write(scratch_.data(), frames);
        }
        // Keep real time: the buffer goes back once the sink has (nearly) played it.
        while (!exit_ && generation == generation_) {
            const double buffered = sinkOpen_ ? sink_->bufferedSeconds() : 0.0;
            if (buffered <= kLeadSeconds) {
                break;
            }
            // With 0.025 s buffered this sleeps 5 ms; with 0.5 s it would be 480 ms but is cut to
            // 20 ms. The wait releases the lock, so control calls get in meanwhile.
            const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(buffered - kLeadSeconds));
            wake_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(wait, kLongestWait));
        }
        if (!exit_ && generation == generation_) {
            inCallback_ = true;
            lock.unlock();
            if (callback_) {
                callback_(*this, buffer);
            }
            lock.lock();
            inCallback_ = false;
        }
        // Cleared only after the callback, and announced on idle_, because stop() waits for
        // exactly this state before it closes the sink.
        playing_ = nullptr;
        idle_.notify_all();
    }
}

}  // namespace platform
