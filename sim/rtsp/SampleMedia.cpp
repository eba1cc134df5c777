/*
 * Draws a moving picture and computes a sine tone, encodes both with FFmpeg, and either returns
 * the packets in memory or muxes them into a file. Both ways go through encodeClip, which checks
 * the options and then runs the video and the audio encoder; each sends frames and collects
 * packets through drain into one EncodedClip, with times in seconds. Writing a file creates the
 * output streams first so that the encoders can fill in their parameters, then writes header,
 * packets and trailer in that order. Failures come back as false or an empty optional, with the
 * reason in the caller's error string if there is one.
 */
#include "sim/rtsp/SampleMedia.h"
#include "sim/rtsp/FrameCounter.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace sim {

namespace {

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy, which is why the parameter is passed by value.
struct CodecCtxDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecCtx = std::unique_ptr<AVCodecContext, CodecCtxDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

std::string averr(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// The result is false in every case, so a caller can report and leave in one return statement. A
// null `error` just drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
    return false;
}

// The moving pattern of picture `index`, in yuv420p.
void drawPattern(AVFrame* f, int index) {
    const int w = f->width;
    const int h = f->height;
    // Brightness stays within 32 to 223, and the diagonal moves by four steps a picture: at x 10,
    // y 20 picture 5 gives 32 + (10 + 20 + 20) % 192 = 82. Rows are addressed through linesize
    // because a frame's rows may be padded beyond its width.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < w; ++x) {
            row[x] = static_cast<std::uint8_t>(32 + ((x + y + index * 4) % 192));
        }
    }
    // For 640 x 360 the square is 60 pixels wide, sits at row 150 and moves 8 pixels a picture,
    // wrapping at 580: picture 72 has it at 576, picture 73 at 584 % 580 = 4.
    const int box = std::max(8, h / 6);
    const int bx = (index * 8) % std::max(1, w - box);
    const int by = (h - box) / 2;
    for (int y = by; y < by + box && y < h; ++y) {
        std::memset(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0] + bx, 235, static_cast<std::size_t>(box));
    }
    // The chroma planes of yuv420p have half the size, rounded up, so an odd width of 5 needs 3
    // samples. U rises from left to right, V falls from top to bottom and also shifts with the
    // picture number in a cycle of 16.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    for (int y = 0; y < ch; ++y) {
        std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1];
        std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2];
        for (int x = 0; x < cw; ++x) {
            u[x] = static_cast<std::uint8_t>(96 + (x * 64) / cw);
            v[x] = static_cast<std::uint8_t>(160 - (y * 64) / ch + (index % 16));
        }
    }
}

// Takes packets until the encoder wants more input (EAGAIN) or has been flushed empty (EOF); both
// count as success. It runs after each frame sent, so that finished output does not pile up and
// block the next send. `tb` must be the encoder's time base, as it turns ticks into seconds: pts
// 30 at 1/25 becomes 1.2.
bool drain(AVCodecContext* c, AVPacket* p, AVRational tb, std::vector<EncodedPacket>& out, std::string* error) {
    for (;;) {
        const int r = avcodec_receive_packet(c, p);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r < 0) {
            return fail(error, "encoding failed: " + averr(r));
        }
        EncodedPacket e;
        e.data.assign(p->data, p->data + p->size);
        e.pts = (p->pts == AV_NOPTS_VALUE ? 0 : p->pts) * av_q2d(tb);
        // Zero stands for a length the encoder did not give; encodeVideo replaces it afterwards.
        e.duration = p->duration > 0 ? p->duration * av_q2d(tb) : 0.0;
        e.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(e));
        // The bytes have been copied into the clip, so the one packet can be reused for the next
        // round.
        av_packet_unref(p);
    }
}

// The encoder's pixel format: the one asked for, yuv420p for x264, else the encoder's first.
AVPixelFormat videoPixelFormat(const SampleMediaOptions& o, const AVCodec* codec) {
    // An unknown name gives AV_PIX_FMT_NONE, which openVideoEncoder turns into an error.
    if (!o.pixelFormat.empty()) {
        return av_get_pix_fmt(o.pixelFormat.c_str());
    }
    if (o.videoCodec == "libx264") {
        return AV_PIX_FMT_YUV420P;
    }
    return codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_NONE;
}

// x264's own options: fixed key-frame spacing, in-band parameter sets and interlacing on request.
void setX264Options(const SampleMediaOptions& o, AVCodecContext* c) {
    // With equal limits and scene-cut detection off, key frames come at fixed places: a gop of 25
    // puts them at pictures 0, 25, 50 and so on.
    std::string x264params = "keyint=" + std::to_string(o.gop) + ":min-keyint=" + std::to_string(o.gop) + ":scenecut=0";
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    if (o.inBandParameterSets) {
        // The zerolatency tuning makes x264 give out each picture without holding some back. It
        // also turns on sliced threads, which would split a picture into several slices, so the
        // parameters added here turn them off again; x264-params are applied after the tuning and
        // win.
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        x264params += ":repeat-headers=1:sliced-threads=0";
    }
    if (o.interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
        c->field_order = AV_FIELD_TT;
    }
    av_opt_set(c->priv_data, "x264-params", x264params.c_str(), 0);
}

// The video encoder, opened; null with `error` set when it cannot be.
CodecCtx openVideoEncoder(const SampleMediaOptions& o, bool globalHeader, std::string* error) {
    // The settings below have to be in place before avcodec_open2, which reads them. The options
    // must already have passed encodeClip's check, since fps and gop are used here unchecked.
    const AVCodec* codec = avcodec_find_encoder_by_name(o.videoCodec.c_str());
    if (!codec) {
        fail(error, "no video encoder " + o.videoCodec);
        return nullptr;
    }
    CodecCtx c(avcodec_alloc_context3(codec));
    c->width = o.width;
    c->height = o.height;
    // One tick is one picture, so a picture's number serves directly as its pts.
    c->time_base = AVRational{1, o.fps};
    c->framerate = AVRational{o.fps, 1};
    c->gop_size = o.gop;
    // Without B-frames, packets leave the encoder in display order. interleavePackets relies on
    // this when it writes the same value as pts and dts.
    c->max_b_frames = 0;
    const AVPixelFormat fmt = videoPixelFormat(o, codec);
    if (fmt == AV_PIX_FMT_NONE) {
        fail(error, "no pixel format for " + o.videoCodec);
        return nullptr;
    }
    c->pix_fmt = fmt;
    if (o.videoCodec == "mjpeg") {
        // JPEG uses full-range colour, and FFmpeg's MJPEG encoder expects to be told so.
        c->color_range = AVCOL_RANGE_JPEG;
    }
    if (globalHeader) {
        // Puts the parameter sets into extradata, where a container's header takes them from, and
        // not into the packets.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (o.videoCodec == "libx264") {
        setX264Options(o, c.get());
    }
    const int r = avcodec_open2(c.get(), codec, nullptr);
    if (r < 0) {
        fail(error, "cannot open " + o.videoCodec + ": " + averr(r));
        return nullptr;
    }
    return c;
}

// The pictures fed to the encoder: drawn in yuv420p, converted when the encoder wants another format.
struct VideoPictures {
    // `src` is filled for each picture; `dst` and `sws` exist only when the encoder wants
    // something other than yuv420p. A null `sws` is what tells draw to hand over `src` itself. The
    // struct owns the raw `sws` pointer, hence no copying.
    Frame src;
    Frame dst;
    SwsContext* sws = nullptr;

    VideoPictures() = default;
    VideoPictures(const VideoPictures&) = delete;
    VideoPictures& operator=(const VideoPictures&) = delete;
    ~VideoPictures() { sws_freeContext(sws); }

    // Call once, and go on to draw only if it returned true.
    bool make(const SampleMediaOptions& o, AVPixelFormat fmt, std::string* error) {
        src.reset(av_frame_alloc());
        src->format = AV_PIX_FMT_YUV420P;
        src->width = o.width;
        src->height = o.height;
        if (av_frame_get_buffer(src.get(), 0) < 0) {
            return fail(error, "out of memory");
        }
        if (fmt == AV_PIX_FMT_YUV420P) {
            return true;
        }
        dst.reset(av_frame_alloc());
        dst->format = fmt;
        dst->width = o.width;
        dst->height = o.height;
        if (av_frame_get_buffer(dst.get(), 0) < 0) {
            return fail(error, "out of memory");
        }
        sws = sws_getContext(o.width, o.height, AV_PIX_FMT_YUV420P, o.width, o.height, fmt, SWS_BILINEAR, nullptr,
                             nullptr, nullptr);
        if (!sws) {
            return fail(error, "no conversion to " + std::string(av_get_pix_fmt_name(fmt)));
        }
        return true;
    }

    // Picture `index`, drawn and converted, stamped for the encoder.
    AVFrame* draw(const SampleMediaOptions& o, int index) {
        // The encoder may still hold a reference to the last picture's buffer. This gives the
        // frame a buffer of its own in that case, so that drawing does not alter a picture still
        // waiting to be encoded.
        av_frame_make_writable(src.get());
        drawPattern(src.get(), index);
        // The number goes into the brightness plane before the conversion, so it reaches the
        // encoder whatever pixel format that takes.
        if (o.frameCounter) FrameCounter::draw(src->data[0], src->linesize[0], o.width, o.height, index);
        AVFrame* in = src.get();
        if (sws) {
            av_frame_make_writable(dst.get());
            sws_scale(sws, src->data, src->linesize, 0, o.height, dst->data, dst->linesize);
            in = dst.get();
        }
        // The returned frame stays owned by this object and is overwritten by the next call.
        in->pts = index;
        in->interlaced_frame = o.interlaced ? 1 : 0;
        in->top_field_first = o.interlaced ? 1 : 0;
        return in;
    }
};

bool encodeVideo(const SampleMediaOptions& o, bool globalHeader, EncodedClip& clip, AVCodecParameters* par,
                 std::string* error) {
    CodecCtx c = openVideoEncoder(o, globalHeader, error);
    if (!c) {
        return false;
    }
    // Read only after opening, because opening the encoder is what creates the extradata and
    // settles the final parameters.
    if (par) {
        avcodec_parameters_from_context(par, c.get());
    }
    if (c->extradata_size > 0) {
        clip.videoExtradata.assign(c->extradata, c->extradata + c->extradata_size);
    }
    VideoPictures pictures;
    if (!pictures.make(o, c->pix_fmt, error)) {
        return false;
    }
    Packet p(av_packet_alloc());
    // Rounded to the nearest whole picture: 2.0 s at 25 gives 50, and 0.5 s at 25 gives 12.5,
    // which becomes 13.
    const int count = static_cast<int>(std::lround(o.seconds * o.fps));
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const int r = avcodec_send_frame(c.get(), pictures.draw(o, i));
        ok = r >= 0 ? drain(c.get(), p.get(), c->time_base, clip.video, error) : fail(error, averr(r));
    }
    if (ok) {
        // A null frame tells the encoder that no more input follows, so drain then gets whatever
        // it still holds, up to the end. Without it the last pictures could be lost.
        avcodec_send_frame(c.get(), nullptr);
        ok = drain(c.get(), p.get(), c->time_base, clip.video, error);
    }
    for (auto& e : clip.video) {
        if (e.duration <= 0) {
            e.duration = 1.0 / o.fps;
        }
    }
    return ok;
}

// Works like encodeVideo: open, send frame by frame, drain after each, then flush. Here the time
// base is one sample, so pts counts samples.
bool encodeAudio(const SampleMediaOptions& o, EncodedClip& clip, AVCodecParameters* par, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) {
        return fail(error, "no AAC encoder");
    }
    CodecCtx c(avcodec_alloc_context3(codec));
    // Planar float keeps each channel in a plane of its own, which is why the tone is written
    // through data[ch] below.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = o.sampleRate;
    av_channel_layout_default(&c->ch_layout, o.channels);
    c->bit_rate = 64000 * o.channels;
    c->time_base = AVRational{1, o.sampleRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c.get(), codec, nullptr);
    if (r < 0) {
        return fail(error, "cannot open the AAC encoder: " + averr(r));
    }
    // For AAC the extradata is the AudioSpecificConfig, which a receiver needs because the raw
    // frames carry no header of their own.
    clip.audioConfig.assign(c->extradata, c->extradata + c->extradata_size);
    if (par) {
        avcodec_parameters_from_context(par, c.get());
    }
    Frame f(av_frame_alloc());
    f->format = c->sample_fmt;
    // The encoder sets frame_size when it is opened, so the frame can't be sized earlier.
    f->nb_samples = c->frame_size;
    f->sample_rate = o.sampleRate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) {
        return fail(error, "out of memory");
    }
    Packet p(av_packet_alloc());
    // The loop sends whole frames, so the sound runs slightly past this length: 2 s at 44100 is
    // 88200 samples, which takes 87 frames of 1024, or 89088 samples.
    const std::int64_t total = std::llround((o.audioSeconds > 0 ? o.audioSeconds : o.seconds) * o.sampleRate);
    bool ok = true;
    for (std::int64_t t = 0; t < total && ok; t += c->frame_size) {
        av_frame_make_writable(f.get());
        for (int ch = 0; ch < o.channels; ++ch) {
            auto* s = reinterpret_cast<float*>(f->data[ch]);
            for (int i = 0; i < c->frame_size; ++i) {
                // The phase comes from the sample's place in the whole clip, not in the frame, so
                // the tone runs on without clicks at frame borders. Its peak is a quarter of full
                // scale.
                s[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(t + i) / o.sampleRate));
            }
        }
        f->pts = t;
        r = avcodec_send_frame(c.get(), f.get());
        ok = r >= 0 ? drain(c.get(), p.get(), c->time_base, clip.audio, error) : fail(error, averr(r));
    }
    if (ok) {
        avcodec_send_frame(c.get(), nullptr);
        ok = drain(c.get(), p.get(), c->time_base, clip.audio, error);
    }
    return ok;
}

// The one place where the numeric options are checked; the encoders below use them as divisors and
// time bases. `videoPar` and `audioPar`, when given, receive the parameters of the encoders that
// made the clip. If either encoder fails, the whole clip is dropped.
std::optional<EncodedClip> encodeClip(const SampleMediaOptions& o, bool globalHeader, std::string* error,
                                      AVCodecParameters* videoPar = nullptr, AVCodecParameters* audioPar = nullptr) {
    if (o.width <= 0 || o.height <= 0 || o.fps <= 0 || o.seconds <= 0 || o.sampleRate <= 0 || o.channels <= 0 ||
        o.gop <= 0) {
        fail(error, "bad sample media options");
        return std::nullopt;
    }
    // The encoders' own chatter is of no use to tests and tools.
    static std::once_flag quiet;
    // The log level belongs to the whole process. Setting it once means a level chosen later by
    // other code is not overwritten by the next clip.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    EncodedClip clip;
    clip.options = o;
    if (o.video && !encodeVideo(o, globalHeader, clip, videoPar, error)) {
        return std::nullopt;
    }
    if (o.audio && !encodeAudio(o, clip, audioPar, error)) {
        return std::nullopt;
    }
    return clip;
}

// A PNG of the first picture, for the cover-art stream.
bool coverArtPacket(const SampleMediaOptions& o, AVCodecParameters* par, platform::Data& png, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) {
        return fail(error, "no PNG encoder");
    }
    CodecCtx c(avcodec_alloc_context3(codec));
    // The cover is a flat light grey and does not keep the clip's proportions: 640 x 360 becomes
    // 160 x 120.
    c->width = std::min(o.width, 160);
    c->height = std::min(o.height, 120);
    c->pix_fmt = AV_PIX_FMT_RGB24;
    c->time_base = AVRational{1, 1};
    if (avcodec_open2(c.get(), codec, nullptr) < 0) {
        return fail(error, "cannot open the PNG encoder");
    }
    Frame f(av_frame_alloc());
    f->format = AV_PIX_FMT_RGB24;
    f->width = c->width;
    f->height = c->height;
    av_frame_get_buffer(f.get(), 0);
    for (int y = 0; y < f->height; ++y) {
        std::memset(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], 200, static_cast<std::size_t>(f->width) * 3);
    }
    f->pts = 0;
    Packet p(av_packet_alloc());
    // A PNG depends on no other picture, so one frame sent gives one packet at once and no flush
    // is needed.
    if (avcodec_send_frame(c.get(), f.get()) < 0 || avcodec_receive_packet(c.get(), p.get()) < 0) {
        return fail(error, "PNG encoding failed");
    }
    png.assign(p->data, p->data + p->size);
    avcodec_parameters_from_context(par, c.get());
    return true;
}

// Writes the cover picture first, then the clip's video and audio packets in time order.
bool interleavePackets(AVFormatContext* oc, const EncodedClip& clip, const SampleMediaOptions& o, AVStream* vs,
                       AVStream* as, AVStream* cs, const platform::Data& png, std::string* error) {
    Packet p(av_packet_alloc());
    // Copies one unit into the shared packet and writes it. The muxer takes over the packet's data
    // and leaves the packet blank, ready for the next call.
    auto write = [&](AVStream* st, const EncodedPacket& e, AVRational tb) {
        av_new_packet(p.get(), static_cast<int>(e.data.size()));
        std::memcpy(p->data, e.data.data(), e.data.size());
        p->stream_index = st->index;
        // Seconds are first rounded back to exact encoder ticks and then rescaled, because the
        // muxer may have replaced the stream's time base while writing the header. For example
        // 0.04 s at 1/25 is tick 1, which is 3600 in a 1/90000 stream.
        p->pts = p->dts = av_rescale_q(std::llround(e.pts / av_q2d(tb)), tb, st->time_base);
        p->duration = av_rescale_q(std::llround(e.duration / av_q2d(tb)), tb, st->time_base);
        p->flags = e.key ? AV_PKT_FLAG_KEY : 0;
        return av_interleaved_write_frame(oc, p.get());
    };
    if (cs) {
        av_new_packet(p.get(), static_cast<int>(png.size()));
        std::memcpy(p->data, png.data(), png.size());
        p->stream_index = cs->index;
        p->flags = AV_PKT_FLAG_KEY;
        p->pts = p->dts = 0;
        av_interleaved_write_frame(oc, p.get());
    }
    std::size_t vi = 0, ai = 0;
    while ((vs && vi < clip.video.size()) || (as && ai < clip.audio.size())) {
        // Merges the two lists by time: video at 0.04 waits for audio at 0.023, and at equal times
        // video goes first. When one list is missing or used up, the other is written to its end.
        // The loop's condition ensures that the audio branch is reached only with a stream and a
        // packet left.
        const bool takeVideo = vs && vi < clip.video.size() &&
                               (!as || ai >= clip.audio.size() || clip.video[vi].pts <= clip.audio[ai].pts);
        const int r = takeVideo ? write(vs, clip.video[vi++], AVRational{1, o.fps})
                            : write(as, clip.audio[ai++], AVRational{1, o.sampleRate});
        if (r < 0) {
            return fail(error, "cannot write a packet: " + averr(r));
        }
    }
    return true;
}

}  // namespace

std::optional<EncodedClip> SampleMedia::encode(const SampleMediaOptions& options, std::string* error) {
    // Parameter sets go either into the packets or into videoExtradata, so asking for one turns
    // off the other.
    return encodeClip(options, !options.inBandParameterSets, error);
}

bool SampleMedia::writeFile(const std::string& path, const SampleMediaOptions& options, std::string* error) {
    AVFormatContext* oc = nullptr;
    int r = avformat_alloc_output_context2(&oc, nullptr, nullptr, path.c_str());
    if (r < 0 || !oc) {
        return fail(error, "no container for " + path + ": " + averr(r));
    }
    // Closes the file and frees the context on every way out from here on. Formats marked
    // AVFMT_NOFILE do their own input and output, so there is no file to close for them.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> guard(oc, [](AVFormatContext* s) {
        if (s->pb && !(s->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&s->pb);
        }
        avformat_free_context(s);
    });
    const bool globalHeader = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    SampleMediaOptions o = options;
    // A container without global headers, such as MPEG-TS, has nowhere else to keep the parameter
    // sets, so they are forced into the stream.
    o.inBandParameterSets = o.inBandParameterSets || !globalHeader;
    // The streams take their parameters from the encoders that made the clip.
    AVStream* vs = o.video ? avformat_new_stream(oc, nullptr) : nullptr;
    AVStream* as = o.audio ? avformat_new_stream(oc, nullptr) : nullptr;
    AVStream* cs = nullptr;
    platform::Data png;
    // Fills codecpar of both streams, which must be complete before the header is written.
    auto clip = encodeClip(o, globalHeader, error, vs ? vs->codecpar : nullptr, as ? as->codecpar : nullptr);
    if (!clip) {
        return false;
    }
    if (vs) {
        vs->time_base = AVRational{1, o.fps};
        vs->avg_frame_rate = AVRational{o.fps, 1};
        // Set after the encoding, since copying the encoder's parameters would overwrite it.
        if (o.interlaced) {
            vs->codecpar->field_order = AV_FIELD_TT;
        }
    }
    if (as) {
        as->time_base = AVRational{1, o.sampleRate};
    }
    // Added last, so the cover's index follows those of picture and sound, but still before the
    // header, which needs to know every stream.
    if (o.coverArt) {
        cs = avformat_new_stream(oc, nullptr);
        if (!coverArtPacket(o, cs->codecpar, png, error)) {
            return false;
        }
        cs->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        cs->time_base = AVRational{1, 90000};
    }
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            return fail(error, "cannot write " + path + ": " + averr(r));
        }
    }
    AVDictionary* muxerOptions = nullptr;
    if (options.faststart) {
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    if (options.fragmented) {
        // Appending keeps an earlier entry: with both options set the value is
        // "+faststart+frag_keyframe+empty_moov".
        av_dict_set(&muxerOptions, "movflags", "+frag_keyframe+empty_moov", AV_DICT_APPEND);
    }
    r = avformat_write_header(oc, &muxerOptions);
    // Writing the header removes the entries the muxer knows and leaves the others in the
    // dictionary, so it has to be freed either way. Leftovers are not treated as errors, so a
    // container without movflags ignores them.
    av_dict_free(&muxerOptions);
    if (r < 0) {
        return fail(error, "cannot start " + path + ": " + averr(r));
    }
    if (!interleavePackets(oc, *clip, o, vs, as, cs, png, error)) {
        return false;
    }
    // Completes the file, for a plain MP4 by writing its index, and so must come before the guard
    // closes it.
    r = av_write_trailer(oc);
    if (r < 0) {
        return fail(error, "cannot finish " + path + ": " + averr(r));
    }
    return true;
}

// Arguments it doesn't know stay in `args` in their old order, for the caller to interpret. On
// failure `args` is left as it was, but options read before the bad one have already been stored
// in `o`.
bool SampleMedia::takeArguments(std::vector<std::string>& args, SampleMediaOptions& o, std::string* error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps `i` forward so that the value is not read as an option itself. Whatever follows is
        // taken, even another option: "--codec --no-audio" makes "--no-audio" the codec's name.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        auto number = [&](auto& field) {
            const std::string* v = value();
            if (!v) {
                return fail(error, a + " needs a value");
            }
            char* end = nullptr;
            const double d = std::strtod(v->c_str(), &end);
            // The whole text must be a number above zero, so "25fps", "0" and "-1" are refused;
            // writing the test as !(d > 0) refuses NaN too.
            if (end == v->c_str() || *end != '\0' || !(d > 0)) {
                return fail(error, "bad value for " + a + ": " + *v);
            }
            // Whole-number fields drop the fraction: "--fps 29.97" stores 29. A value of "0.5"
            // passes here but is stored as 0, which encodeClip then refuses.
            field = static_cast<std::remove_reference_t<decltype(field)>>(d);
            return true;
        };
        auto text = [&](std::string& field) {
            const std::string* v = value();
            return v ? (field = *v, true) : fail(error, a + " needs a value");
        };
        bool ok = true;
        if (a == "--width") ok = number(o.width);
        else if (a == "--height") ok = number(o.height);
        else if (a == "--fps") ok = number(o.fps);
        else if (a == "--seconds") ok = number(o.seconds);
        else if (a == "--gop") ok = number(o.gop);
        else if (a == "--sample-rate") ok = number(o.sampleRate);
        else if (a == "--channels") ok = number(o.channels);
        else if (a == "--codec") ok = text(o.videoCodec);
        else if (a == "--pix-fmt") ok = text(o.pixelFormat);
        else if (a == "--no-audio") o.audio = false;
        else if (a == "--no-video") o.video = false;
        else if (a == "--cover-art") o.coverArt = true;
        else if (a == "--interlaced") o.interlaced = true;
        else rest.push_back(a);
        if (!ok) {
            return false;
        }
    }
    args = std::move(rest);
    return true;
}

}  // namespace sim
