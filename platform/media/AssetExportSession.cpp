#include "platform/media/AssetExportSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/SanitizerSuppressions.h"
#include "platform/Shutdown.h"

// FFmpeg's decoder and encoder threads hand frames over with the libraries' own atomics.
DASHCAM_SANITIZER_SUPPRESSIONS

namespace platform {

namespace {

constexpr const char* kDomain = "AssetExportSession";
enum Code { kOutputExists = 1, kUnreadable, kUnsupported, kCannotWrite, kEncoder, kNoPicture };

Error failure(int code, std::string text) { return Error{kDomain, code, std::move(text)}; }

std::string avText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

std::string localPath(const std::string& url) { return url.rfind("file://", 0) == 0 ? url.substr(7) : url; }

int evenDown(double v) { return std::max(2, int(std::lround(v)) & ~1); }

// An overlay ready to blend into output pictures: its pixels in the output's colours (full
// resolution Y, U, V and alpha, opacity applied) and where it lies (output pixels, rows down).
struct Overlay {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> y, u, v, a;
};

std::optional<Overlay> makeOverlay(const Image& pixels, int left, int top, double opacity) {
    Overlay o;
    o.left = left;
    o.top = top;
    o.width = pixels.pixelWidth();
    o.height = pixels.pixelHeight();
    const std::size_t n = std::size_t(o.width) * o.height;
    o.y.resize(n);
    o.u.resize(n);
    o.v.resize(n);
    o.a.resize(n);
    // The same conversion as the pictures' own (swscale's defaults), so colours match.
    SwsContext* sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGBA, o.width, o.height, AV_PIX_FMT_YUV444P,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return std::nullopt;
    const std::uint8_t* src[4] = {pixels.bytes(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(pixels.stride()), 0, 0, 0};
    std::uint8_t* dst[4] = {o.y.data(), o.u.data(), o.v.data(), nullptr};
    const int dstStride[4] = {o.width, o.width, o.width, 0};
    sws_scale(sws, src, srcStride, 0, o.height, dst, dstStride);
    sws_freeContext(sws);
    const double k = std::clamp(opacity, 0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) o.a[i] = std::uint8_t(std::lround(pixels.bytes()[4 * i + 3] * k));
    return o;
}

std::uint8_t mix(std::uint8_t under, std::uint8_t over, unsigned a) {
    return std::uint8_t((under * (255 - a) + over * a + 127) / 255);
}

// Lays the overlay over a 4:2:0 picture: every luma pixel, and each chroma sample by the
// overlay pixels of its 2 x 2 block.
void blend(AVFrame* f, const Overlay& o) {
    const int x0 = std::max(0, o.left), x1 = std::min(f->width, o.left + o.width);
    const int y0 = std::max(0, o.top), y1 = std::min(f->height, o.top + o.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
        const std::size_t base = std::size_t(y - o.top) * o.width - o.left;
        for (int x = x0; x < x1; ++x) row[x] = mix(row[x], o.y[base + x], o.a[base + x]);
    }
    for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
        std::uint8_t* urow = f->data[1] + std::ptrdiff_t(cy) * f->linesize[1];
        std::uint8_t* vrow = f->data[2] + std::ptrdiff_t(cy) * f->linesize[2];
        for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
            unsigned alpha = 0, uSum = 0, vSum = 0;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
                    if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                    const std::size_t i = std::size_t(y - o.top) * o.width + (x - o.left);
                    alpha += o.a[i];
                    uSum += o.u[i] * o.a[i];
                    vSum += o.v[i] * o.a[i];
                }
            if (alpha == 0) continue;
            // The block's mean cover, and the overlay's colour weighted by its own cover.
            const unsigned cover = (alpha + 2) / 4;
            urow[cx] = mix(urow[cx], std::uint8_t((uSum + alpha / 2) / alpha), cover);
            vrow[cx] = mix(vrow[cx], std::uint8_t((vSum + alpha / 2) / alpha), cover);
        }
    }
}

}  // namespace

// One export's FFmpeg state, freed (and the unfinished file removed) when it goes.
struct AssetExportSession::Job {
    const std::atomic<bool>* cancelled = nullptr;
    std::atomic<float>* progress = nullptr;

    AVFormatContext* in = nullptr;
    AVCodecContext* dec = nullptr;
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    SwsContext* scale = nullptr;   // decoded picture -> output
    AVFrame* decoded = nullptr;
    AVFrame* current = nullptr;    // the picture shown until a newer one is due
    AVPacket* packet = nullptr;
    AVPacket* encodedPacket = nullptr;

    int inVideo = -1, inAudio = -1;
    AVStream* outVideo = nullptr;
    AVStream* outAudio = nullptr;
    double videoStart = 0, audioStart = 0;  // source seconds that land on time 0
    double duration = 0;
    double slotSeconds = 0;
    std::int64_t slot = 0;
    Size render, output;
    std::vector<Overlay> overlays;  // in output pixels
    std::string tempPath;

    static int interrupt(void* opaque) { return static_cast<Job*>(opaque)->cancelled->load() ? 1 : 0; }

    ~Job() {
        av_frame_free(&decoded);
        av_frame_free(&current);
        av_packet_free(&packet);
        av_packet_free(&encodedPacket);
        sws_freeContext(scale);
        avcodec_free_context(&dec);
        avcodec_free_context(&enc);
        if (out) {
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
        if (in) avformat_close_input(&in);
        if (!tempPath.empty()) ::unlink(tempPath.c_str());
    }

    double slotTime(std::int64_t n) const { return double(n) * slotSeconds; }

    std::optional<Error> writeEncoded() {
        for (;;) {
            const int r = avcodec_receive_packet(enc, encodedPacket);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
            if (r < 0) return failure(kEncoder, "encoding failed: " + avText(r));
            av_packet_rescale_ts(encodedPacket, enc->time_base, outVideo->time_base);
            encodedPacket->stream_index = outVideo->index;
            const int w = av_interleaved_write_frame(out, encodedPacket);
            if (w < 0) return failure(kCannotWrite, "writing failed: " + avText(w));
        }
    }

    std::optional<Error> encodeSlot() {
        // A long run of repeated pictures (a short picture track on a long time line) ends at a cancel too.
        if (cancelled->load()) return failure(kUnsupported, "cancelled");
        current->pts = slot++;
        const int r = avcodec_send_frame(enc, current);
        if (r < 0) return failure(kEncoder, "encoding failed: " + avText(r));
        progress->store(float(std::clamp(slotTime(slot) / duration, 0.0, 1.0)));
        return writeEncoded();
    }

    // The decoded picture scaled to the output with the overlays laid over it, as a new frame.
    AVFrame* convert(const AVFrame* f) {
        AVFrame* frame = av_frame_alloc();
        if (f->format == AV_PIX_FMT_YUV420P && f->width == int(output.width) && f->height == int(output.height)) {
            // Already the output's size and layout: the decoder's own picture, copied only to draw on.
            if (av_frame_ref(frame, f) < 0 || (!overlays.empty() && av_frame_make_writable(frame) < 0)) {
                av_frame_free(&frame);
                return nullptr;
            }
            frame->pict_type = AV_PICTURE_TYPE_NONE;  // the encoder would take the source's frame types as orders
            for (const auto& o : overlays) blend(frame, o);
            return frame;
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = int(output.width);
        frame->height = int(output.height);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        scale = sws_getCachedContext(scale, f->width, f->height, AVPixelFormat(f->format), frame->width,
                                     frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scale) {
            av_frame_free(&frame);
            return nullptr;
        }
        sws_scale(scale, f->data, f->linesize, 0, f->height, frame->data, frame->linesize);
        for (const auto& o : overlays) blend(frame, o);
        return frame;
    }

    // A decoded picture: the one shown so far fills every slot before it, then it takes over.
    std::optional<Error> onPicture(const AVFrame* f, bool& past) {
        std::int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = f->pts;
        const double t = ts == AV_NOPTS_VALUE ? slotTime(slot) : double(ts) * av_q2d(in->streams[inVideo]->time_base) - videoStart;
        if (current) {
            while (slotTime(slot) < std::min(t, duration) - 1e-6)
                if (auto e = encodeSlot()) return e;
        }
        if (t >= duration - 1e-6) {
            past = true;
            if (current) return std::nullopt;
        }
        AVFrame* next = convert(f);
        if (!next) return failure(kEncoder, "the picture could not be converted");
        av_frame_free(&current);
        current = next;
        return std::nullopt;
    }

    std::optional<Error> drainDecoder(bool& past) {
        for (;;) {
            const int r = avcodec_receive_frame(dec, decoded);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
            if (r < 0) return std::nullopt;  // a broken picture is skipped, as a player would
            auto e = onPicture(decoded, past);
            av_frame_unref(decoded);
            if (e) return e;
        }
    }

    std::optional<Error> copyAudio(AVPacket* p) {
        const AVStream* s = in->streams[inAudio];
        if (p->pts == AV_NOPTS_VALUE) return std::nullopt;
        const double t = double(p->pts) * av_q2d(s->time_base) - audioStart;
        if (t < -1e-6 || t >= duration - 1e-6) return std::nullopt;
        const std::int64_t offset = std::llround(audioStart / av_q2d(s->time_base));
        p->pts -= offset;
        if (p->dts != AV_NOPTS_VALUE) p->dts -= offset;
        av_packet_rescale_ts(p, s->time_base, outAudio->time_base);
        p->stream_index = outAudio->index;
        p->pos = -1;
        const int w = av_interleaved_write_frame(out, p);
        if (w < 0) return failure(kCannotWrite, "writing failed: " + avText(w));
        return std::nullopt;
    }
};

AssetExportSession::AssetExportSession(MediaComposition composition, Preset preset)
    : composition_(std::move(composition)), preset_(preset) {}

AssetExportSession::~AssetExportSession() {
    cancelExport();
    if (!worker_.joinable()) return;
    // Released by its own completion handler: the thread touches nothing after it and goes on
    // alone; the process's orderly end joins it.
    if (worker_.get_id() == std::this_thread::get_id())
        platform::Shutdown::joinAtShutdown(std::move(worker_));
    else
        worker_.join();
}

void AssetExportSession::setVideoComposition(VideoComposition composition) {
    std::lock_guard lock(mutex_);
    if (!started_) videoComposition_ = std::move(composition);
}

void AssetExportSession::setOutputURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    if (!started_) outputPath_ = localPath(url);
}

std::optional<Error> AssetExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetExportSession::cancelExport() { cancelled_ = true; }

Size AssetExportSession::outputSize(Size renderSize, Preset preset) {
    if (renderSize.isEmpty()) return {};
    if (preset == Preset::HighestQuality) return {double(evenDown(renderSize.width)), double(evenDown(renderSize.height))};
    const double k = std::min(640.0 / renderSize.width, 480.0 / renderSize.height);
    return {double(evenDown(renderSize.width * k)), double(evenDown(renderSize.height * k))};
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion) {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    status_ = Status::Exporting;
    worker_ = std::thread([this, completion = std::move(completion)]() mutable { run(std::move(completion)); });
}

void AssetExportSession::finish(Status status, std::optional<Error> error) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    status_ = status;
}

void AssetExportSession::run(std::function<void()> completion) {
    std::optional<VideoComposition> vc;
    std::string outputPath;
    {
        std::lock_guard lock(mutex_);
        vc = videoComposition_;
        outputPath = outputPath_;
    }
    bool completed = false;
    auto result = [&]() -> std::optional<Error> {
        if (cancelled_) return std::nullopt;
        using TrackType = MovieAsset::TrackType;
        // The tracks this exporter draws from: one picture track (the one the video
        // composition names, else the first), at most one sound track, one source file.
        const MediaComposition::Track* video = nullptr;
        const MediaComposition::Track* audio = nullptr;
        for (const auto& t : composition_.tracks()) {
            if (t.type == TrackType::Video && (!video || (vc && t.trackID == vc->trackID))) video = &t;
            if (t.type == TrackType::Audio && !audio && !t.segments.empty()) audio = &t;
        }
        if (!video || video->segments.empty()) return failure(kUnsupported, "the composition has no picture track");
        if (video->segments.size() != 1 || video->segments[0].at != 0 ||
            (audio && (audio->segments.size() != 1 || audio->segments[0].at != 0 ||
                       audio->segments[0].path != video->segments[0].path)))
            return failure(kUnsupported, "only one range of one file, from time 0, can be exported");
        if (outputPath.empty()) return failure(kCannotWrite, "no output file");
        std::error_code ec;
        if (std::filesystem::exists(outputPath, ec)) return failure(kOutputExists, "the output file exists: " + outputPath);

        Job job;
        job.cancelled = &cancelled_;
        job.progress = &progress_;
        const auto& vseg = video->segments[0];
        job.in = avformat_alloc_context();
        job.in->interrupt_callback = {&Job::interrupt, &job};
        if (int r = avformat_open_input(&job.in, vseg.path.c_str(), nullptr, nullptr); r < 0) {
            job.in = nullptr;  // freed by the failed open
            return failure(kUnreadable, "cannot open " + vseg.path + ": " + avText(r));
        }
        if (int r = avformat_find_stream_info(job.in, nullptr); r < 0)
            return failure(kUnreadable, "cannot read " + vseg.path + ": " + avText(r));
        auto streamOf = [&](int index, AVMediaType type) {
            return index >= 0 && unsigned(index) < job.in->nb_streams && job.in->streams[index]->codecpar->codec_type == type;
        };
        if (!streamOf(vseg.sourceTrack, AVMEDIA_TYPE_VIDEO)) return failure(kUnreadable, "the picture track is not in the file");
        job.inVideo = vseg.sourceTrack;
        if (audio) {
            if (!streamOf(audio->segments[0].sourceTrack, AVMEDIA_TYPE_AUDIO))
                return failure(kUnreadable, "the sound track is not in the file");
            job.inAudio = audio->segments[0].sourceTrack;
        }
        const AVStream* vin = job.in->streams[job.inVideo];
        auto startOf = [](const AVStream* s) {
            return s->start_time == AV_NOPTS_VALUE ? 0.0 : double(s->start_time) * av_q2d(s->time_base);
        };
        job.videoStart = startOf(vin) + vseg.sourceStart;
        if (job.inAudio >= 0) job.audioStart = startOf(job.in->streams[job.inAudio]) + audio->segments[0].sourceStart;
        job.duration = composition_.duration();
        if (vseg.sourceStart > 0)
            avformat_seek_file(job.in, -1, INT64_MIN, std::int64_t(vseg.sourceStart * AV_TIME_BASE), std::int64_t(vseg.sourceStart * AV_TIME_BASE), 0);

        const AVCodec* decoder = avcodec_find_decoder(vin->codecpar->codec_id);
        if (!decoder) return failure(kUnreadable, "no decoder for the picture track");
        job.dec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(job.dec, vin->codecpar);
        job.dec->thread_count = 0;
        if (int r = avcodec_open2(job.dec, decoder, nullptr); r < 0)
            return failure(kUnreadable, "cannot decode the picture track: " + avText(r));

        // Size and rate: the video composition's, else the track's own.
        job.render = vc && !vc->renderSize.isEmpty() ? vc->renderSize
                                                      : Size{double(vin->codecpar->width), double(vin->codecpar->height)};
        job.output = outputSize(job.render, preset_);
        if (job.output.isEmpty()) return failure(kUnsupported, "the picture has no size");
        AVRational frameDuration{0, 1};
        if (vc && vc->frameDuration.value > 0 && vc->frameDuration.timescale > 0)
            av_reduce(&frameDuration.num, &frameDuration.den, vc->frameDuration.value, vc->frameDuration.timescale, INT32_MAX);
        else if (vin->avg_frame_rate.num > 0 && vin->avg_frame_rate.den > 0)
            frameDuration = av_inv_q(vin->avg_frame_rate);
        else
            frameDuration = {1, 30};
        job.slotSeconds = av_q2d(frameDuration);
        if (vc) {
            // Layer frames are in render pixels from the bottom left; overlays go in output
            // pixels from the top left.
            const double kx = job.output.width / job.render.width, ky = job.output.height / job.render.height;
            for (const auto& layer : vc->overlayLayers) {
                const Rect& r = layer.frame;
                const int w = int(std::lround(r.size.width * kx));
                const int h = int(std::lround(r.size.height * ky));
                if (w <= 0 || h <= 0 || layer.contents.isEmpty() || layer.opacity <= 0) continue;
                std::optional<Image> scaled;
                if (layer.contents.pixelWidth() != w || layer.contents.pixelHeight() != h) {
                    scaled = layer.contents.resized(w, h);
                    if (!scaled) continue;
                }
                auto o = makeOverlay(scaled ? *scaled : layer.contents, int(std::lround(r.origin.x * kx)),
                                     int(std::lround((job.render.height - r.origin.y - r.size.height) * ky)),
                                     layer.opacity);
                if (o) job.overlays.push_back(std::move(*o));
            }
        }

        // The unfinished file: beside the output, under a name of its own.
        const std::filesystem::path out(outputPath);
        std::string pattern = ((out.parent_path().empty() ? std::filesystem::path(".") : out.parent_path()) /
                               ("." + out.filename().string() + ".exporting-XXXXXX"))
                                  .string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return failure(kCannotWrite, "cannot write beside " + outputPath + ": " + std::strerror(errno));
        ::close(fd);
        job.tempPath = pattern;

        if (int r = avformat_alloc_output_context2(&job.out, nullptr, "mp4", job.tempPath.c_str()); r < 0)
            return failure(kCannotWrite, "cannot make the MPEG-4 writer: " + avText(r));
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder) return failure(kEncoder, "no H.264 encoder (libx264)");
        job.enc = avcodec_alloc_context3(encoder);
        job.enc->width = int(job.output.width);
        job.enc->height = int(job.output.height);
        job.enc->pix_fmt = AV_PIX_FMT_YUV420P;
        job.enc->sample_aspect_ratio = {1, 1};
        job.enc->time_base = frameDuration;
        job.enc->framerate = av_inv_q(frameDuration);
        job.enc->gop_size = std::max(1, int(std::lround(2.0 / job.slotSeconds)));
        job.enc->thread_count = 0;
        if (job.out->oformat->flags & AVFMT_GLOBALHEADER) job.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const bool highest = preset_ == Preset::HighestQuality;
        av_opt_set(job.enc->priv_data, "preset", highest ? "medium" : "veryfast", 0);
        av_opt_set(job.enc->priv_data, "crf", highest ? "18" : "23", 0);
        if (int r = avcodec_open2(job.enc, encoder, nullptr); r < 0)
            return failure(kEncoder, "cannot start the H.264 encoder: " + avText(r));
        job.outVideo = avformat_new_stream(job.out, nullptr);
        avcodec_parameters_from_context(job.outVideo->codecpar, job.enc);
        job.outVideo->time_base = job.enc->time_base;
        job.outVideo->avg_frame_rate = job.enc->framerate;
        if (job.inAudio >= 0) {
            const AVCodecParameters* par = job.in->streams[job.inAudio]->codecpar;
            if (avformat_query_codec(job.out->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) != 1)
                return failure(kUnsupported, std::string("the sound (") + avcodec_get_name(par->codec_id) +
                                                 ") cannot be carried in MPEG-4");
            job.outAudio = avformat_new_stream(job.out, nullptr);
            avcodec_parameters_copy(job.outAudio->codecpar, par);
            job.outAudio->codecpar->codec_tag = 0;
            job.outAudio->time_base = job.in->streams[job.inAudio]->time_base;
        }
        if (int r = avio_open(&job.out->pb, job.tempPath.c_str(), AVIO_FLAG_WRITE); r < 0)
            return failure(kCannotWrite, "cannot write " + job.tempPath + ": " + avText(r));
        if (int r = avformat_write_header(job.out, nullptr); r < 0)
            return failure(kCannotWrite, "cannot write the MPEG-4 header: " + avText(r));

        job.decoded = av_frame_alloc();
        job.packet = av_packet_alloc();
        job.encodedPacket = av_packet_alloc();
        bool past = false;
        for (;;) {
            if (cancelled_) return std::nullopt;
            const int r = av_read_frame(job.in, job.packet);
            if (r == AVERROR_EOF) break;
            if (r < 0) {
                if (cancelled_) return std::nullopt;
                return failure(kUnreadable, "cannot read " + vseg.path + ": " + avText(r));
            }
            std::optional<Error> e;
            if (job.packet->stream_index == job.inVideo && !past) {
                avcodec_send_packet(job.dec, job.packet);  // a broken packet is skipped, as a player would
                e = job.drainDecoder(past);
            } else if (job.packet->stream_index == job.inAudio) {
                e = job.copyAudio(job.packet);
            }
            av_packet_unref(job.packet);
            if (e) return e;
        }
        if (!past) {
            avcodec_send_packet(job.dec, nullptr);
            if (auto e = job.drainDecoder(past)) return e;
        }
        if (!job.current) return failure(kNoPicture, "no picture could be decoded");
        while (job.slotTime(job.slot) < job.duration - 1e-6 || job.slot == 0)
            if (auto e = job.encodeSlot()) return e;
        avcodec_send_frame(job.enc, nullptr);
        if (auto e = job.writeEncoded()) return e;
        if (int r = av_write_trailer(job.out); r < 0) return failure(kCannotWrite, "cannot finish the file: " + avText(r));
        if (int r = avio_closep(&job.out->pb); r < 0) return failure(kCannotWrite, "cannot finish the file: " + avText(r));
        if (cancelled_) return std::nullopt;
        // Takes the output's name only if nobody took it meanwhile.
        if (::renameat2(AT_FDCWD, job.tempPath.c_str(), AT_FDCWD, outputPath.c_str(), RENAME_NOREPLACE) == 0) {
            job.tempPath.clear();
        } else {
            if (errno != EINVAL && errno != ENOSYS)
                return failure(errno == EEXIST ? kOutputExists : kCannotWrite,
                               "cannot name the file " + outputPath + ": " + std::strerror(errno));
            if (::link(job.tempPath.c_str(), outputPath.c_str()) != 0)
                return failure(errno == EEXIST ? kOutputExists : kCannotWrite,
                               "cannot name the file " + outputPath + ": " + std::strerror(errno));
        }
        progress_ = 1.0f;
        completed = true;
        return std::nullopt;  // a linked file's temporary name goes with the job
    }();
    // A cancel wins over the failure it causes (an interrupted read), not over a finished file.
    if (completed)
        finish(Status::Completed, std::nullopt);
    else if (cancelled_)
        finish(Status::Cancelled, std::nullopt);
    else
        finish(Status::Failed, result ? std::move(result) : failure(kUnsupported, "the export stopped"));
    if (completion) completion();
}

}  // namespace platform
