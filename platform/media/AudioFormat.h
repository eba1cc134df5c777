#pragma once

namespace platform {

// Linear PCM as the audio output takes it: signed 16-bit native-endian samples, channels
// interleaved.
struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;

    int bytesPerFrame() const { return channels * 2; }
    bool isValid() const { return sampleRate > 0 && sampleRate <= 384000 && channels > 0 && channels <= 8; }
    bool operator==(const AudioFormat&) const = default;
};

}  // namespace platform
