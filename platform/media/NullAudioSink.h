#pragma once
#include "platform/media/PacedAudioSink.h"

namespace platform {

// Plays nothing, in real time: for tests and headless runs.
class NullAudioSink : public PacedAudioSink {
public:
    ~NullAudioSink() override { close(); }

protected:
    bool openTarget(const AudioFormat&, Error*) override { return true; }
    void writeTarget(const std::int16_t*, std::size_t) override {}
    void closeTarget() override {}
};

}  // namespace platform
