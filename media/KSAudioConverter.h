#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

struct AVFrame;
struct SwrContext;

// Turns the sound decoder's frames into interleaved 16-bit samples, the one layout the sound
// output takes: frames already in that layout pass through uncopied, others go through a
// resampler made for their format (and made again when a stream changes its format mid-way).
//
// Threads: prepared by the thread that opens the sound stream, used by the decode thread,
// reset by whichever thread closes the stream; its own lock keeps these apart.
class KSAudioConverter {
public:
    KSAudioConverter() = default;
    ~KSAudioConverter();
    KSAudioConverter(const KSAudioConverter&) = delete;
    KSAudioConverter& operator=(const KSAudioConverter&) = delete;

    // Gets ready for frames of this sample format (an AVSampleFormat), rate and channel count.
    // False when no resampler can be made for them.
    bool prepare(int sampleFormat, int sampleRate, int channels);
    // Converts one decoded frame of `channels` channels. The samples stay valid until the next
    // call; false (nothing to hand on) when the frame cannot be converted.
    bool convert(const AVFrame& frame, int channels, int sampleRate, const std::uint8_t** samples, int* count);
    // Lets go of the resampler and its buffer.
    void reset();

private:
    bool prepareLocked(int sampleFormat, int sampleRate, int channels);

    std::mutex mutex_;
    SwrContext* swr_ = nullptr;  // null while frames pass through
    std::vector<std::uint8_t> buffer_;
};
