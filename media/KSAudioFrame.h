#pragma once
#include "media/KSMediaFrame.h"
#include "platform/Data.h"

// One decoded block of sound: interleaved signed 16-bit native-endian PCM at the stream's
// sample rate and channel count, so its length is sample count x channels x 2.
class KSAudioFrame : public KSMediaFrame {
public:
    unsigned type() const override { return kTypeAudio; }
    std::size_t byteSize() const override { return samples_.size(); }

    const platform::Data& samples() const { return samples_; }
    void setSamples(platform::Data samples) { samples_ = std::move(samples); }

private:
    platform::Data samples_;
};
