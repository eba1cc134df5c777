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

// An overlay ready to blend: its pixels at the size it covers, and where (top-left, rows down).
struct Overlay {
    Image pixels;
    int left = 0, top = 0;
    double opacity = 1.0;
};

void blend(Image& canvas, const Overlay& o) {
    const double opacity = std::clamp(o.opacity, 0.0, 1.0);
    for (int y = 0; y < o.pixels.pixelHeight(); ++y) {
        const int cy = o.top + y;
        if (cy < 0 || cy >= canvas.pixelHeight()) continue;
        const std::uint8_t* src = o.pixels.bytes() + o.pixels.stride() * y;
        std::uint8_t* row = canvas.bytes() + canvas.stride() * cy;
        for (int x = 0; x < o.pixels.pixelWidth(); ++x) {
            const int cx = o.left + x;
            if (cx < 0 || cx >= canvas.pixelWidth()) continue;
            const std::uint8_t* s = src + 4 * x;
            std::uint8_t* d = row + 4 * cx;
            const double a = s[3] / 255.0 * opacity;
            for (int c = 0; c < 3; ++c) d[c] = std::uint8_t(std::lround(d[c] * (1 - a) + s[c] * a));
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
    SwsContext* scale = nullptr;   // decoded picture -> output (or -> canvas with overlays)
    SwsContext* encode = nullptr;  // canvas -> output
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
    Image canvas;
    std::vector<Overlay> overlays;
    std::string tempPath;

    static int interrupt(void* opaque) { return static_cast<Job*>(opaque)->cancelled->load() ? 1 : 0; }

    ~Job() {
        av_frame_free(&decoded);
        av_frame_free(&current);
        av_packet_free(&packet);
        av_packet_free(&encodedPacket);
        sws_freeContext(scale);
        sws_freeContext(encode);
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
        current->pts = slot++;
        const int r = avcodec_send_frame(enc, current);
        if (r < 0) return failure(kEncoder, "encoding failed: " + avText(r));
        progress->store(float(std::clamp(slotTime(slot) / duration, 0.0, 1.0)));
        return writeEncoded();
    }

    // The decoded picture drawn with the overlays and scaled to the output, as a new frame.
    AVFrame* convert(const AVFrame* f) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = int(output.width);
        frame->height = int(output.height);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        const auto srcFormat = AVPixelFormat(f->format);
        if (overlays.empty()) {
            scale = sws_getCachedContext(scale, f->width, f->height, srcFormat, frame->width, frame->height,
                                         AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!scale) { av_frame_free(&frame); return nullptr; }
            sws_scale(scale, f->data, f->linesize, 0, f->height, frame->data, frame->linesize);
            return frame;
        }
        scale = sws_getCachedContext(scale, f->width, f->height, srcFormat, canvas.pixelWidth(), canvas.pixelHeight(),
                                     AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        encode = sws_getCachedContext(encode, canvas.pixelWidth(), canvas.pixelHeight(), AV_PIX_FMT_RGBA, frame->width,
                                      frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scale || !encode) { av_frame_free(&frame); return nullptr; }
        std::uint8_t* canvasPlanes[4] = {canvas.bytes(), nullptr, nullptr, nullptr};
        int canvasStrides[4] = {int(canvas.stride()), 0, 0, 0};
        sws_scale(scale, f->data, f->linesize, 0, f->height, canvasPlanes, canvasStrides);
        for (const auto& o : overlays) blend(canvas, o);
        sws_scale(encode, canvasPlanes, canvasStrides, 0, canvas.pixelHeight(), frame->data, frame->linesize);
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
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();  // released by its own completion handler: the thread touches nothing after it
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
            const int rw = std::max(1, int(std::lround(job.render.width)));
            const int rh = std::max(1, int(std::lround(job.render.height)));
            for (const auto& layer : vc->overlayLayers) {
                const int w = int(std::lround(layer.frame.size.width));
                const int h = int(std::lround(layer.frame.size.height));
                if (w <= 0 || h <= 0 || layer.contents.isEmpty() || layer.opacity <= 0) continue;
                Overlay o;
                if (layer.contents.pixelWidth() == w && layer.contents.pixelHeight() == h)
                    o.pixels = layer.contents;
                else if (auto scaled = layer.contents.resized(w, h))
                    o.pixels = std::move(*scaled);
                else
                    continue;
                o.left = int(std::lround(layer.frame.origin.x));
                o.top = int(std::lround(job.render.height - layer.frame.origin.y - layer.frame.size.height));
                o.opacity = layer.opacity;
                job.overlays.push_back(std::move(o));
            }
            if (!job.overlays.empty()) job.canvas = Image(rw, rh);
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
                break;  // a damaged tail ends the source where it breaks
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
