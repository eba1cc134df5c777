/*
 * Brings decoded sound to interleaved 16-bit samples through libswresample, changing the sample
 * format while keeping rate and channel layout. swr_ selects the path: when it is null, frames
 * already in that format are handed on as they are, otherwise they are converted into buffer_. The
 * public methods take mutex_, and prepareLocked expects it to be held already.
 */
#include "media/KSAudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

KSAudioConverter::~KSAudioConverter() { swr_free(&swr_); }

bool KSAudioConverter::prepare(int sampleFormat, int sampleRate, int channels) {
    std::lock_guard lock(mutex_);
    return prepareLocked(sampleFormat, sampleRate, channels);
}

bool KSAudioConverter::prepareLocked(int sampleFormat, int sampleRate, int channels) {
    // The previous resampler goes first, so a pass-through format or a failure below leaves swr_
    // null.
    swr_free(&swr_);
    if (sampleFormat == AV_SAMPLE_FMT_S16) {
        return true;
    }
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    const auto in = static_cast<AVSampleFormat>(sampleFormat);
    const int r = swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, sampleRate, &layout, in, sampleRate, 0,
                                      nullptr);
    av_channel_layout_uninit(&layout);
    if (r < 0 || !swr_ || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
    }
    return true;
}

bool KSAudioConverter::convert(const AVFrame& f, int channels, int sampleRate, const std::uint8_t** samples,
                               int* count) {
    std::lock_guard lock(mutex_);
    if (f.format != AV_SAMPLE_FMT_S16 && !swr_) {
        // The stream changed its sample format after opening: convert it as well.
        prepareLocked(f.format, sampleRate, f.ch_layout.nb_channels > 0 ? f.ch_layout.nb_channels : channels);
    }
    if (swr_) {
        // Alignment 1 means no padding: 1024 samples in 2 channels need 1024 x 2 x 2 = 4096 bytes.
        const int needed = av_samples_get_buffer_size(nullptr, channels, f.nb_samples, AV_SAMPLE_FMT_S16, 1);
        if (needed <= 0) {
            return false;
        }
        // The buffer only grows between resets, so a steady stream stops allocating after its
        // largest frame.
        if (buffer_.size() < static_cast<std::size_t>(needed)) {
            buffer_.resize(static_cast<std::size_t>(needed));
        }
        std::uint8_t* out = buffer_.data();
        // Input and output rates are equal, so room for as many samples as the frame holds is
        // enough.
        const int n = swr_convert(swr_, &out, f.nb_samples, const_cast<const std::uint8_t**>(f.extended_data),
                                  f.nb_samples);
        if (n < 0) {
            return false;
        }
        *samples = buffer_.data();
        *count = n;
        return true;
    }
    if (f.format == AV_SAMPLE_FMT_S16) {
        *samples = f.data[0];
        *count = f.nb_samples;
        return true;
    }
    return false;
}

void KSAudioConverter::reset() {
    std::lock_guard lock(mutex_);
    swr_free(&swr_);
    buffer_.clear();
    buffer_.shrink_to_fit();
}
