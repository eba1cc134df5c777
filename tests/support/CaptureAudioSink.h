#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/AudioSink.h"
#include "platform/media/PacedAudioSink.h"

namespace testing_support {

// What a capturing sink has been given; shared between the test and the sinks it makes.
struct CapturedAudio {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    platform::AudioFormat format;
    int opens = 0;

    std::vector<std::int16_t> copy() {
        std::lock_guard lock(mutex);
        return samples;
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// A sound sink that keeps what it plays, in real time like a device. Header only: binaries
// that use it link platform_media.
class CaptureAudioSink : public platform::PacedAudioSink {
public:
    explicit CaptureAudioSink(std::shared_ptr<CapturedAudio> captured) : captured_(std::move(captured)) {}
    ~CaptureAudioSink() override { close(); }

    // Every new audio output plays into `captured` until the returned guard goes away.
    static std::shared_ptr<void> install(std::shared_ptr<CapturedAudio> captured) {
        platform::AudioSink::setFactory([captured] { return std::make_unique<CaptureAudioSink>(captured); });
        return std::shared_ptr<void>(nullptr, [](void*) { platform::AudioSink::setFactory(nullptr); });
    }

protected:
    bool openTarget(const platform::AudioFormat& f, platform::Error*) override {
        std::lock_guard lock(captured_->mutex);
        captured_->format = f;
        ++captured_->opens;
        return true;
    }
    void writeTarget(const std::int16_t* s, std::size_t frames) override {
        std::lock_guard lock(captured_->mutex);
        captured_->samples.insert(captured_->samples.end(), s, s + frames * static_cast<std::size_t>(format().channels));
    }
    void closeTarget() override {}

private:
    std::shared_ptr<CapturedAudio> captured_;
};

}  // namespace testing_support
