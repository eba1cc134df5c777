/*
 * Decodes a whole movie file with FFmpeg and reports what came out of it. Control runs once from
 * top to bottom: open the container, pick a video stream, open its decoder, then feed it packets
 * and collect pictures until the file ends. The steps after opening share one exit, so a failure
 * there skips ahead to the common release code and the result stays empty.
 */
#include "movie_probe/MovieProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace testing_support {

std::optional<MovieFacts> probeMovie(const std::string& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<MovieFacts> facts;
    AVCodecContext* dec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Both failures end as a negative index, so the one test on vs below covers unreadable stream
    // info and a file with no video.
    const int vs = avformat_find_stream_info(in, nullptr) < 0
                       ? -1
                       : av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = vs >= 0 ? avcodec_find_decoder(in->streams[vs]->codecpar->codec_id) : nullptr;
    if (codec) {
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, in->streams[vs]->codecpar);
    }
    if (dec && avcodec_open2(dec, codec, nullptr) >= 0) {
        MovieFacts f;
        const AVStream* s = in->streams[vs];
        f.width = s->codecpar->width;
        f.height = s->codecpar->height;
        // The rate is a fraction, so 30000/1001 reads as about 29.97; a zero denominator would
        // divide by zero and gives 0 instead.
        f.frameRate = s->avg_frame_rate.den > 0 ? av_q2d(s->avg_frame_rate) : 0;
        f.duration = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;
        f.hasAudio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
        // One packet may yield no picture or several, so this receives until the decoder has none
        // ready. Only the first is converted to RGBA; the others are just counted.
        auto take = [&] {
            while (avcodec_receive_frame(dec, frame) == 0) {
                if (f.pictures++ == 0) {
                    f.firstPicture = platform::Image(frame->width, frame->height);
                    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                     frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr,
                                                     nullptr, nullptr);
                    std::uint8_t* dst[4] = {f.firstPicture.bytes(), nullptr, nullptr, nullptr};
                    int stride[4] = {int(f.firstPicture.stride()), 0, 0, 0};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                    sws_freeContext(sws);
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(in, packet) >= 0) {
            if (packet->stream_index == vs && avcodec_send_packet(dec, packet) >= 0) take();
            av_packet_unref(packet);
        }
        // A null packet marks the end of input and makes the decoder hand over pictures it still
        // holds back for reordering; without it the count could fall short.
        avcodec_send_packet(dec, nullptr);
        take();
        if (f.pictures > 0) facts = std::move(f);
    }
    // Reached with dec still null when no decoder was found; these FFmpeg calls accept a pointer
    // to null.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return facts;
}

}  // namespace testing_support
