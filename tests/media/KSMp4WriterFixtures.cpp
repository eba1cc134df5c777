/*
 * Makes H.264 and AAC packets in memory and inspects finished MP4 files for the recorder and
 * encoder tests. Both encoding helpers return packets and fill their own half of a media record,
 * so a caller wanting both tracks encodes video first and passes that clip's record on to the
 * audio helper. The inspection opens a file with libavformat, decodes its first video stream and
 * then reads the raw bytes once more for the movie header. It reports failure through empty or
 * zero fields, which the caller has to check.
 */
#include "KSMp4WriterFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/KSH264Encoder.h"
#include "media/KSVideoFrameYUV.h"

namespace recorder_test {

// Filling with 128 sets the neutral chroma, and the loop then overwrites the luma plane, which
// comes first. Luma stays between 16 and 215: x = 100, y = 90, index = 5 gives 210 % 200 = 10, so
// 26.
platform::Data patternPicture(int width, int height, int index) {
    platform::Data picture(static_cast<std::size_t>(KSVideoFrameYUV::packedLength(width, height)), 128);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(16 + (x + y + 4 * index) % 200);
        }
    }
    return picture;
}

// A failed picture is reported and left out, so the result can hold fewer than `count` packets.
// Without an encoder the clip comes back empty, before videoValid is set.
VideoClip encodeVideo(int width, int height, float fps, int count) {
    VideoClip clip;
    auto encoder = KSH264Encoder::initWithWidth(width, height, fps);
    EXPECT_TRUE(encoder);
    if (!encoder) return clip;
    for (int i = 0; i < count; ++i) {
        auto packet = encoder->encodeWithData(patternPicture(width, height, i));
        EXPECT_TRUE(packet) << "picture " << i;
        if (packet) clip.packets.push_back(packet);
    }
    clip.info.videoValid = true;
    clip.info.width = width;
    clip.info.height = height;
    clip.info.fps = fps;
    encoder->getSPSPPS(&clip.info);
    return clip;
}

std::vector<std::shared_ptr<KSMediaPacket>> encodeAudio(int sampleRate, int channels, int frames, MediaInfo_t& info) {
    std::vector<std::shared_ptr<KSMediaPacket>> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    EXPECT_TRUE(c);
    if (!c) return out;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 64000;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->time_base = AVRational{1, sampleRate};
    EXPECT_GE(avcodec_open2(c, codec, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // The encoder may answer one frame with no packet or several, so everything ready is taken
    // after each frame; the number of packets need not equal `frames`.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) >= 0) {
            auto p = std::make_shared<KSMediaPacket>();
            p->setType(KSMediaPacket::kTypeAAC);
            p->setData(platform::Data(packet->data, packet->data + packet->size));
            out.push_back(p);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < frames; ++i) {
        frame->nb_samples = c->frame_size;
        frame->format = c->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        frame->sample_rate = sampleRate;
        EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
        for (int ch = 0; ch < channels; ++ch) {
            auto* samples = reinterpret_cast<float*>(frame->data[ch]);
            for (int s = 0; s < frame->nb_samples; ++s) {
                // The phase runs on over frame borders: frame 1 starts at sample 1024, right after
                // sample 1023 of frame 0. Restarting at 0 would put a jump in the tone at each
                // border.
                samples[s] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * (i * 1024 + s) / sampleRate));
            }
        }
        frame->pts = static_cast<std::int64_t>(i) * c->frame_size;
        EXPECT_GE(avcodec_send_frame(c, frame), 0);
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    info.audioValid = true;
    info.samples = sampleRate;
    info.channels = channels;
    // Has to come before avcodec_free_context, which frees the extradata.
    info.fillAacInfo(c->extradata, static_cast<std::size_t>(c->extradata_size), sampleRate, channels);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

namespace {

// Looks for the four letters of the movie header box and returns its time scale, or 0 if the file
// cannot be read or no such box is found. A duration of 180000 at scale 90000 sets `seconds` to 2.
std::uint32_t movieTimeScaleOf(const std::string& path, double& seconds) {
    auto bytes = platform::readFile(path);
    if (!bytes) return 0;
    static const char kType[] = "mvhd";
    for (std::size_t i = 4; i + 28 < bytes->size(); ++i) {
        if (std::memcmp(bytes->data() + i, kType, 4) != 0) continue;
        const std::uint8_t* p = bytes->data() + i + 4;
        auto be32 = [](const std::uint8_t* q) {
            return (std::uint32_t{q[0]} << 24) | (std::uint32_t{q[1]} << 16) | (std::uint32_t{q[2]} << 8) | q[3];
        };
        // Version 1 of the box stores its two dates and the duration in 64 bits, version 0 in 32.
        // After four bytes of version and flags the scale is therefore at 4 + 8 + 8 = 20 or 4 + 4
        // + 4 = 12.
        const bool wide = p[0] == 1;
        const std::uint32_t scale = be32(p + (wide ? 20 : 12));
        const double duration = wide ? (double(be32(p + 24)) * 4294967296.0 + be32(p + 28)) : be32(p + 16);
        seconds = scale ? duration / scale : 0;
        return scale;
    }
    return 0;
}

}  // namespace

Probe probe(const std::string& path) {
    Probe r;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return r;
    if (avformat_find_stream_info(fc, nullptr) < 0) {
        avformat_close_input(&fc);
        return r;
    }
    r.opened = true;
    r.streams = static_cast<int>(fc->nb_streams);
    if (const AVDictionaryEntry* e = av_dict_get(fc->metadata, "creation_time", nullptr, 0)) r.creationTime = e->value;
    int videoIndex = -1;
    AVCodecContext* decoder = nullptr;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* st = fc->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = static_cast<int>(i);
            r.videoCodec = par->codec_id;
            // A time base of 1/90000 is reported as 90000 ticks a second; a numerator other than 1
            // gives 0.
            r.videoTimeScale = st->time_base.num == 1 ? st->time_base.den : 0;
            r.width = par->width;
            r.height = par->height;
            const AVCodec* codec = avcodec_find_decoder(par->codec_id);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            // avcodec_free_context also nulls the pointer, so if the decoder cannot be set up the
            // packets are still counted and decodedPictures stays 0.
            if (decoder && (avcodec_parameters_to_context(decoder, par) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)) {
                avcodec_free_context(&decoder);
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            r.audioCodec = par->codec_id;
            r.audioTimeScale = st->time_base.num == 1 ? st->time_base.den : 0;
            r.sampleRate = par->sample_rate;
            r.channels = par->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    auto receive = [&] {
        while (decoder && avcodec_receive_frame(decoder, picture) >= 0) {
            if (r.decodedPictures++ == 0) {
                r.decodedWidth = picture->width;
                r.decodedHeight = picture->height;
            }
            av_frame_unref(picture);
        }
    };
    while (av_read_frame(fc, packet) >= 0) {
        if (packet->stream_index == videoIndex) {
            if (r.videoPackets++ == 0) r.firstVideoPacketIsKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (packet->flags & AV_PKT_FLAG_KEY) ++r.videoKeyPackets;
            r.videoDurations.push_back(packet->duration);
            if (decoder && avcodec_send_packet(decoder, packet) >= 0) receive();
        } else {
            ++r.audioPackets;
        }
        av_packet_unref(packet);
    }
    if (decoder) {
        // Without this drain, pictures held back for reordering would be missing from
        // decodedPictures.
        avcodec_send_packet(decoder, nullptr);
        receive();
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&fc);
    r.movieTimeScale = movieTimeScaleOf(path, r.movieSeconds);
    return r;
}

::testing::AssertionResult isRecordingWithBothTracks(const Probe& p) {
    if (!p.opened) return ::testing::AssertionFailure() << "libavformat cannot open it";
    if (p.streams != 2 || p.videoCodec != AV_CODEC_ID_H264 || p.audioCodec != AV_CODEC_ID_AAC) {
        return ::testing::AssertionFailure() << p.streams << " streams, codecs " << p.videoCodec << " and "
                                             << p.audioCodec;
    }
    if (p.videoTimeScale != 90000 || p.movieTimeScale != 90000) {
        return ::testing::AssertionFailure() << "time scales " << p.videoTimeScale << " (video) and "
                                             << p.movieTimeScale << " (movie)";
    }
    return ::testing::AssertionSuccess();
}

MediaInfo_t validVideoInfo(const std::string& path) {
    // Encoded once on the first call and then reused; each caller gets its own copy to alter, so
    // one test's change does not reach the next.
    static const MediaInfo_t made = encodeVideo(64, 48, 25, 1).info;
    MediaInfo_t info = made;
    info.setFilePath(path);
    return info;
}

}  // namespace recorder_test
