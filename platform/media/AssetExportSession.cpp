/*
 * Exports one range of one source file on a worker thread. exportFile picks the tracks and drives
 * a Job through its steps in a fixed order: open the source, plan size and rate, make the
 * temporary file, open the encoder, write the header, transcode, finish, publish. Decoded pictures
 * fill numbered time slots of equal length, while sound packets are only re-timed. Caller and
 * worker share the settings and the error under the mutex, and status, progress and the cancel
 * flag as atomics. A step that returns no error may still have stopped for a cancel, so exportFile
 * checks the flag separately.
 */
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

#include "platform/Threads.h"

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

// Rounds to the nearest whole number, then clears the lowest bit: 361.2 becomes 361 and then 360.
// The floor of 2 leaves at least one chroma sample each way in a 4:2:0 picture.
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
    // Without a conversion there is no overlay: addOverlays leaves this layer out and the export
    // goes on.
    if (!sws) return std::nullopt;
    const std::uint8_t* src[4] = {pixels.bytes(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(pixels.stride()), 0, 0, 0};
    // YUV444P has no alpha plane, so sws_scale fills three planes and the alpha is computed
    // separately below.
    std::uint8_t* dst[4] = {o.y.data(), o.u.data(), o.v.data(), nullptr};
    const int dstStride[4] = {o.width, o.width, o.width, 0};
    sws_scale(sws, src, srcStride, 0, o.height, dst, dstStride);
    sws_freeContext(sws);
    // Clamped so that alpha times opacity stays within a byte: alpha 200 at opacity 0.5 gives 100,
    // and an opacity of 1.5 counts as 1.
    const double k = std::clamp(opacity, 0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) o.a[i] = std::uint8_t(std::lround(pixels.bytes()[4 * i + 3] * k));
    return o;
}

// Weighted mean of two bytes, with 127 added to round to the nearest. `a` must be at most 255: 0
// returns `under` and 255 returns `over` exactly, and 100 under 200 at 128 gives 38427 / 255 =
// 150.
std::uint8_t mix(std::uint8_t under, std::uint8_t over, unsigned a) {
    return std::uint8_t((under * (255 - a) + over * a + 127) / 255);
}

// Lays the overlay over a 4:2:0 picture: every luma pixel, and each chroma sample by the
// overlay pixels of its 2 x 2 block.
void blend(AVFrame* f, const Overlay& o) {
    // The part of the overlay inside the picture, with x1 and y1 exclusive. An overlay at left -10
    // and 50 wide covers columns 0 to 39; one wholly outside gives an empty range and is skipped.
    const int x0 = std::max(0, o.left), x1 = std::min(f->width, o.left + o.width);
    const int y0 = std::max(0, o.top), y1 = std::min(f->height, o.top + o.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
        // Overlay index that belongs to picture column 0 of this row. It can wrap below zero (left
        // 20 in the overlay's first row gives -20 in unsigned arithmetic), and adding x, which is
        // at least `left`, wraps it back into range.
        const std::size_t base = std::size_t(y - o.top) * o.width - o.left;
        for (int x = x0; x < x1; ++x) row[x] = mix(row[x], o.y[base + x], o.a[base + x]);
    }
    // Visits each chroma row whose block touches the overlap, even by one line: y0 = 3 and y1 = 6
    // give chroma rows 1 and 2.
    for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
        std::uint8_t* urow = f->data[1] + std::ptrdiff_t(cy) * f->linesize[1];
        std::uint8_t* vrow = f->data[2] + std::ptrdiff_t(cy) * f->linesize[2];
        for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
            unsigned alpha = 0, uSum = 0, vSum = 0;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
                    // Pixels outside the overlap add no alpha, yet the cover below is still
                    // divided by 4, so a block on the overlay's edge is tinted only in part.
                    if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                    const std::size_t i = std::size_t(y - o.top) * o.width + (x - o.left);
                    alpha += o.a[i];
                    uSum += o.u[i] * o.a[i];
                    vSum += o.v[i] * o.a[i];
                }
            // A block with no cover keeps its chroma, and the divisions below never see a zero.
            if (alpha == 0) continue;
            // The block's mean cover, and the overlay's colour weighted by its own cover.
            const unsigned cover = (alpha + 2) / 4;
            // Two opaque and two clear pixels give alpha 510 and cover 128: half the strength, but
            // the colour of the opaque pixels alone.
            urow[cx] = mix(urow[cx], std::uint8_t((uSum + alpha / 2) / alpha), cover);
            vrow[cx] = mix(vrow[cx], std::uint8_t((vSum + alpha / 2) / alpha), cover);
        }
    }
}

using CompositionTrack = MediaComposition::Track;

// The tracks this exporter draws from: one picture track (the one the video composition
// names, else the first), at most one sound track, one source file, one range from time 0.
std::optional<Error> pickTracks(const MediaComposition& composition, const std::optional<VideoComposition>& vc,
                                const CompositionTrack*& video, const CompositionTrack*& audio) {
    using TrackType = MovieAsset::TrackType;
    video = audio = nullptr;
    for (const auto& t : composition.tracks()) {
        // The first picture track is held until one with the named id replaces it; if no id
        // matches, the first one stays.
        if (t.type == TrackType::Video && (!video || (vc && t.trackID == vc->trackID))) video = &t;
        if (t.type == TrackType::Audio && !audio && !t.segments.empty()) audio = &t;
    }
    if (!video || video->segments.empty()) return failure(kUnsupported, "the composition has no picture track");
    // The Job opens a single input and shifts each stream by one fixed offset, so a second
    // segment, a later start or sound from another file could not be placed.
    if (video->segments.size() != 1 || video->segments[0].at != 0 ||
        (audio && (audio->segments.size() != 1 || audio->segments[0].at != 0 ||
                   audio->segments[0].path != video->segments[0].path)))
        return failure(kUnsupported, "only one range of one file, from time 0, can be exported");
    return std::nullopt;
}

}  // namespace

// One export's FFmpeg state, freed (and the unfinished file removed) when it goes.
struct AssetExportSession::Job {
    // Both point to the session's own atomics. The job is a local of exportFile and so ends before
    // run reports the result.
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

    // Indexes into the source's streams. Without sound inAudio stays -1, which matches no packet's
    // stream, so transcode drops sound packets.
    int inVideo = -1, inAudio = -1;
    AVStream* outVideo = nullptr;
    AVStream* outAudio = nullptr;
    double videoStart = 0, audioStart = 0;  // source seconds that land on time 0
    double duration = 0;
    // Seconds per output picture; `slot` is the number of the next picture to encode. At 0.04 s a
    // slot, slot 50 starts at 2 s.
    double slotSeconds = 0;
    std::int64_t slot = 0;
    Size render, output;
    std::vector<Overlay> overlays;  // in output pixels
    // Empty unless there is a file for the destructor to remove.
    std::string tempPath;

    // FFmpeg polls this during blocking input, and a non-zero answer aborts the call, so a cancel
    // also ends a stalled read.
    static int interrupt(void* opaque) { return static_cast<Job*>(opaque)->cancelled->load() ? 1 : 0; }

    // Runs on each way out of exportFile, which lets the steps return early without cleaning up.
    // The FFmpeg free calls accept pointers that are still null, and the output is closed before
    // its name is removed.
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

    // Multiplied from the slot number rather than summed up, so rounding errors do not build up
    // over a long export.
    double slotTime(std::int64_t n) const { return double(n) * slotSeconds; }

    std::optional<Error> writeEncoded() {
        for (;;) {
            const int r = avcodec_receive_packet(enc, encodedPacket);
            // The encoder either wants more pictures or, after the flush in finishFile, has given
            // its last packet. Neither is a failure.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
            if (r < 0) return failure(kEncoder, "encoding failed: " + avText(r));
            // The encoder counts in slots, but writing the header may have given the stream
            // another time base. From 1/25 to 1/12800, timestamp 3 becomes 1536.
            av_packet_rescale_ts(encodedPacket, enc->time_base, outVideo->time_base);
            encodedPacket->stream_index = outVideo->index;
            // Takes over the packet's data and leaves it blank, so encodedPacket can be filled
            // again without an unref.
            const int w = av_interleaved_write_frame(out, encodedPacket);
            if (w < 0) return failure(kCannotWrite, "writing failed: " + avText(w));
        }
    }

    std::optional<Error> encodeSlot() {
        // A long run of repeated pictures (a short picture track on a long time line) ends at a cancel too.
        if (cancelled->load()) return failure(kUnsupported, "cancelled");
        // One tick of the encoder's time base is one slot, so the slot number serves as the
        // timestamp. The same frame may be sent for many slots, with only this number changed.
        current->pts = slot++;
        const int r = avcodec_send_frame(enc, current);
        if (r < 0) return failure(kEncoder, "encoding failed: " + avText(r));
        // `slot` has already moved on, so this is the end of the picture just sent. The last slot
        // can reach past the duration, hence the clamp.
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
        // Format, width and height must be set before av_frame_get_buffer, which sizes the planes
        // from them.
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = int(output.width);
        frame->height = int(output.height);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        // Keeps the context while the source's size and format stay the same and replaces it when
        // they change. The call may free the old context, so its result must go back into `scale`,
        // even when null.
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
        // Time on the output's line; pictures decoded ahead of the range's start come out
        // negative. A picture without any timestamp counts as due at the next free slot.
        const double t = ts == AV_NOPTS_VALUE ? slotTime(slot) : double(ts) * av_q2d(in->streams[inVideo]->time_base) - videoStart;
        if (current) {
            // With slots of 0.04 s, a picture at 0.10 makes the earlier one fill slots 0, 1 and 2
            // and itself begins at slot 3. If no slot starts in between, the earlier picture is
            // dropped. The small margin keeps rounding noise from adding a slot when a picture
            // falls exactly on a slot's start.
            while (slotTime(slot) < std::min(t, duration) - 1e-6)
                if (auto e = encodeSlot()) return e;
        }
        if (t >= duration - 1e-6) {
            past = true;
            // A picture beyond the end is normally not wanted. It is taken only when nothing was
            // decoded before it, so that the file still gets a picture.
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
            // One packet may release several pictures or none, so this runs until the decoder asks
            // for more input.
            const int r = avcodec_receive_frame(dec, decoded);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
            if (r < 0) return std::nullopt;  // a broken picture is skipped, as a player would
            auto e = onPicture(decoded, past);
            // Released before the error is looked at, so `decoded` is empty on both paths.
            av_frame_unref(decoded);
            if (e) return e;
        }
    }

    std::optional<Error> copyAudio(AVPacket* p) {
        const AVStream* s = in->streams[inAudio];
        // Sound without a timestamp cannot be placed on the time line and is left out.
        if (p->pts == AV_NOPTS_VALUE) return std::nullopt;
        const double t = double(p->pts) * av_q2d(s->time_base) - audioStart;
        // Packets are kept or dropped whole, judged by their start, because compressed sound is
        // not cut here. One that begins just before the range is dropped even if it reaches into
        // it.
        if (t < -1e-6 || t >= duration - 1e-6) return std::nullopt;
        // The range's start in the stream's own ticks: 2.5 s at 1/48000 is 120000. Taking the same
        // number from pts and dts keeps the distance between them.
        const std::int64_t offset = std::llround(audioStart / av_q2d(s->time_base));
        p->pts -= offset;
        if (p->dts != AV_NOPTS_VALUE) p->dts -= offset;
        av_packet_rescale_ts(p, s->time_base, outAudio->time_base);
        p->stream_index = outAudio->index;
        // The packet's byte position in the source means nothing in the new file; -1 marks it as
        // unknown.
        p->pos = -1;
        const int w = av_interleaved_write_frame(out, p);
        if (w < 0) return failure(kCannotWrite, "writing failed: " + avText(w));
        return std::nullopt;
    }

    // ---- The export's steps, in the order they run.

    // Opens the source file, finds its tracks and where they start, and opens the decoder.
    std::optional<Error> openSource(const MediaComposition::Segment& vseg, const MediaComposition::Segment* aseg) {
        in = avformat_alloc_context();
        // Set before the open, so that a cancel can interrupt the opening itself.
        in->interrupt_callback = {&Job::interrupt, this};
        if (int r = avformat_open_input(&in, vseg.path.c_str(), nullptr, nullptr); r < 0) {
            in = nullptr;  // freed by the failed open
            return failure(kUnreadable, "cannot open " + vseg.path + ": " + avText(r));
        }
        if (int r = avformat_find_stream_info(in, nullptr); r < 0)
            return failure(kUnreadable, "cannot read " + vseg.path + ": " + avText(r));
        auto streamOf = [&](int index, AVMediaType type) {
            return index >= 0 && unsigned(index) < in->nb_streams && in->streams[index]->codecpar->codec_type == type;
        };
        // Checks range and type before the index is used, so a track number that does not fit the
        // file ends in an error instead of a read outside the stream list.
        if (!streamOf(vseg.sourceTrack, AVMEDIA_TYPE_VIDEO)) return failure(kUnreadable, "the picture track is not in the file");
        inVideo = vseg.sourceTrack;
        if (aseg) {
            if (!streamOf(aseg->sourceTrack, AVMEDIA_TYPE_AUDIO))
                return failure(kUnreadable, "the sound track is not in the file");
            inAudio = aseg->sourceTrack;
        }
        const AVStream* vin = in->streams[inVideo];
        auto startOf = [](const AVStream* s) {
            return s->start_time == AV_NOPTS_VALUE ? 0.0 : double(s->start_time) * av_q2d(s->time_base);
        };
        // A stream's timestamps need not begin at 0. One that starts at 1.4 s, with a range from
        // 10 s, puts source second 11.4 on time 0.
        videoStart = startOf(vin) + vseg.sourceStart;
        if (inAudio >= 0) audioStart = startOf(in->streams[inAudio]) + aseg->sourceStart;
        // The upper limit equals the target, which asks for a position no later than the range's
        // start. Pictures before it are still decoded, because later ones may depend on them, and
        // onPicture replaces them before a slot is due.
        if (vseg.sourceStart > 0)
            avformat_seek_file(in, -1, INT64_MIN, std::int64_t(vseg.sourceStart * AV_TIME_BASE), std::int64_t(vseg.sourceStart * AV_TIME_BASE), 0);

        const AVCodec* decoder = avcodec_find_decoder(vin->codecpar->codec_id);
        if (!decoder) return failure(kUnreadable, "no decoder for the picture track");
        dec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(dec, vin->codecpar);
        dec->thread_count = 0;
        if (int r = avcodec_open2(dec, decoder, nullptr); r < 0)
            return failure(kUnreadable, "cannot decode the picture track: " + avText(r));
        return std::nullopt;
    }

    // Size and rate: the video composition's, else the track's own; then its overlays.
    std::optional<Error> planPicture(const std::optional<VideoComposition>& vc, Preset preset, AVRational& frameDuration) {
        const AVStream* vin = in->streams[inVideo];
        render = vc && !vc->renderSize.isEmpty() ? vc->renderSize
                                                 : Size{double(vin->codecpar->width), double(vin->codecpar->height)};
        output = AssetExportSession::outputSize(render, preset);
        if (output.isEmpty()) return failure(kUnsupported, "the picture has no size");
        frameDuration = {0, 1};
        // Both values must be positive for the composition's rate to count; then comes the track's
        // average rate, and 30 pictures a second when neither is known. Reducing turns 40/1000
        // into 1/25 and keeps both parts within AVRational's ints.
        if (vc && vc->frameDuration.value > 0 && vc->frameDuration.timescale > 0)
            av_reduce(&frameDuration.num, &frameDuration.den, vc->frameDuration.value, vc->frameDuration.timescale, INT32_MAX);
        else if (vin->avg_frame_rate.num > 0 && vin->avg_frame_rate.den > 0)
            frameDuration = av_inv_q(vin->avg_frame_rate);
        else
            frameDuration = {1, 30};
        slotSeconds = av_q2d(frameDuration);
        // Must follow the choice of `render` and `output`, whose ratio places and scales the
        // layers.
        if (vc) addOverlays(*vc);
        return std::nullopt;
    }

    void addOverlays(const VideoComposition& vc) {
        // Layer frames are in render pixels from the bottom left; overlays go in output
        // pixels from the top left.
        const double kx = output.width / render.width, ky = output.height / render.height;
        for (const auto& layer : vc.overlayLayers) {
            const Rect& r = layer.frame;
            const int w = int(std::lround(r.size.width * kx));
            const int h = int(std::lround(r.size.height * ky));
            // A small layer can round to zero pixels at the output's size and is then left out,
            // like an empty or fully transparent one.
            if (w <= 0 || h <= 0 || layer.contents.isEmpty() || layer.opacity <= 0) continue;
            std::optional<Image> scaled;
            // blend maps one overlay pixel to one output pixel, so the scaling is done once here
            // rather than for each picture.
            if (layer.contents.pixelWidth() != w || layer.contents.pixelHeight() != h) {
                scaled = layer.contents.resized(w, h);
                if (!scaled) continue;
            }
            // Flips the vertical axis: at render height 720 and a scale of 0.5, a layer 100 high
            // at y = 20 gets its top at (720 - 20 - 100) * 0.5 = 300.
            auto o = makeOverlay(scaled ? *scaled : layer.contents, int(std::lround(r.origin.x * kx)),
                                 int(std::lround((render.height - r.origin.y - r.size.height) * ky)), layer.opacity);
            // Kept in layer order, so later layers are blended over earlier ones.
            if (o) overlays.push_back(std::move(*o));
        }
    }

    // The unfinished file: beside the output, under a name of its own.
    std::optional<Error> makeTempFile(const std::string& outputPath) {
        // The same directory is used because neither a rename nor a link can cross file systems. A
        // bare "a.mp4" gives "./.a.mp4.exporting-XXXXXX".
        const std::filesystem::path outPath(outputPath);
        std::string pattern = ((outPath.parent_path().empty() ? std::filesystem::path(".") : outPath.parent_path()) /
                               ("." + outPath.filename().string() + ".exporting-XXXXXX"))
                                  .string();
        // Replaces the X's and creates the file, which reserves the name. Only the name is needed,
        // since writeHeader opens the file again.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return failure(kCannotWrite, "cannot write beside " + outputPath + ": " + std::strerror(errno));
        ::close(fd);
        // Set only once the file exists, so the destructor removes nothing that this job did not
        // create.
        tempPath = pattern;
        return std::nullopt;
    }

    // The MPEG-4 writer on the unfinished file and the H.264 encoder.
    std::optional<Error> openEncoder(AVRational frameDuration, bool highest) {
        // The format is named outright because the temporary name does not end in an extension
        // FFmpeg could judge by.
        if (int r = avformat_alloc_output_context2(&out, nullptr, "mp4", tempPath.c_str()); r < 0)
            return failure(kCannotWrite, "cannot make the MPEG-4 writer: " + avText(r));
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder) return failure(kEncoder, "no H.264 encoder (libx264)");
        enc = avcodec_alloc_context3(encoder);
        enc->width = int(output.width);
        enc->height = int(output.height);
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->sample_aspect_ratio = {1, 1};
        enc->time_base = frameDuration;
        enc->framerate = av_inv_q(frameDuration);
        // Key frames at most about two seconds apart: 50 pictures at 25 a second. A slot of 5 s
        // would round to 0, so the lower limit makes it 1.
        enc->gop_size = std::max(1, int(std::lround(2.0 / slotSeconds)));
        enc->thread_count = 0;
        // MPEG-4 keeps the codec's parameter sets in the file's header rather than in the stream.
        // The encoder must know this before it is opened, as with the private options below.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(enc->priv_data, "preset", highest ? "medium" : "veryfast", 0);
        av_opt_set(enc->priv_data, "crf", highest ? "18" : "23", 0);
        if (int r = avcodec_open2(enc, encoder, nullptr); r < 0)
            return failure(kEncoder, "cannot start the H.264 encoder: " + avText(r));
        return std::nullopt;
    }

    // The output's picture and sound streams, then the file's header.
    std::optional<Error> writeHeader() {
        outVideo = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(outVideo->codecpar, enc);
        outVideo->time_base = enc->time_base;
        outVideo->avg_frame_rate = enc->framerate;
        if (inAudio >= 0) {
            const AVCodecParameters* par = in->streams[inAudio]->codecpar;
            // Only 1 means that the container can hold the codec; 0 and an unknown answer are both
            // refused, since the sound is copied and not converted.
            if (avformat_query_codec(out->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) != 1)
                return failure(kUnsupported, std::string("the sound (") + avcodec_get_name(par->codec_id) +
                                                 ") cannot be carried in MPEG-4");
            outAudio = avformat_new_stream(out, nullptr);
            avcodec_parameters_copy(outAudio->codecpar, par);
            // The source container's tag may not be valid in MPEG-4; 0 lets the muxer pick its
            // own.
            outAudio->codecpar->codec_tag = 0;
            outAudio->time_base = in->streams[inAudio]->time_base;
        }
        if (int r = avio_open(&out->pb, tempPath.c_str(), AVIO_FLAG_WRITE); r < 0)
            return failure(kCannotWrite, "cannot write " + tempPath + ": " + avText(r));
        // Comes after both streams are set up, because the header fixes the file's streams.
        if (int r = avformat_write_header(out, nullptr); r < 0)
            return failure(kCannotWrite, "cannot write the MPEG-4 header: " + avText(r));
        return std::nullopt;
    }

    // Reads the source to its end: pictures into time slots, sound copied. Nothing (and no
    // error) when cancelled.
    std::optional<Error> transcode(const std::string& sourcePath) {
        decoded = av_frame_alloc();
        packet = av_packet_alloc();
        encodedPacket = av_packet_alloc();
        bool past = false;
        for (;;) {
            if (cancelled->load()) return std::nullopt;
            const int r = av_read_frame(in, packet);
            if (r == AVERROR_EOF) break;
            if (r < 0) {
                // A cancel makes the read fail through the interrupt callback, so the flag is
                // checked before that failure is reported as an unreadable file.
                if (cancelled->load()) return std::nullopt;
                return failure(kUnreadable, "cannot read " + sourcePath + ": " + avText(r));
            }
            std::optional<Error> e;
            // After the range's end picture packets are ignored, but reading goes on, because
            // sound that belongs in the range may be stored later in the file.
            if (packet->stream_index == inVideo && !past) {
                avcodec_send_packet(dec, packet);  // a broken packet is skipped, as a player would
                e = drainDecoder(past);
            } else if (packet->stream_index == inAudio) {
                e = copyAudio(packet);
            }
            // Done before the error is returned. It does no harm after copyAudio, where the muxer
            // may already have taken the data.
            av_packet_unref(packet);
            if (e) return e;
        }
        if (!past) {
            // An empty packet makes the decoder give up the pictures it still holds back for
            // reordering. Once the end is passed they are not needed.
            avcodec_send_packet(dec, nullptr);
            if (auto e = drainDecoder(past)) return e;
        }
        return std::nullopt;
    }

    // The last picture fills the time line to its end; then the encoder's tail and the trailer.
    std::optional<Error> finishFile() {
        if (!current) return failure(kNoPicture, "no picture could be decoded");
        // A duration of 1 s with slots of 0.04 s ends after 25 pictures. The test for slot 0
        // writes one picture even when the duration is zero.
        while (slotTime(slot) < duration - 1e-6 || slot == 0)
            if (auto e = encodeSlot()) return e;
        // No frame means the end: the encoder releases the pictures it held for look-ahead, and
        // writeEncoded then runs until it reports the end.
        avcodec_send_frame(enc, nullptr);
        if (auto e = writeEncoded()) return e;
        if (int r = av_write_trailer(out); r < 0) return failure(kCannotWrite, "cannot finish the file: " + avText(r));
        // Closing writes out what is still buffered, so a full disk may show only here. It also
        // nulls the pointer, which keeps the destructor from closing twice.
        if (int r = avio_closep(&out->pb); r < 0) return failure(kCannotWrite, "cannot finish the file: " + avText(r));
        return std::nullopt;
    }

    // Takes the output's name only if nobody took it meanwhile. A linked file's temporary
    // name goes with the job.
    std::optional<Error> publish(const std::string& outputPath) {
        // Checking for the name and taking it are one step here, so a file that appeared during
        // the export is not overwritten. The earlier test in exportFile only gives that answer
        // sooner.
        if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, outputPath.c_str(), RENAME_NOREPLACE) == 0) {
            // The temporary name is gone after the rename, so the destructor has nothing left to
            // remove.
            tempPath.clear();
            return std::nullopt;
        }
        // These two codes mean that the file system or the kernel does not offer the flag. A hard
        // link is tried instead, which also refuses a name that exists.
        if (errno != EINVAL && errno != ENOSYS)
            return failure(errno == EEXIST ? kOutputExists : kCannotWrite,
                           "cannot name the file " + outputPath + ": " + std::strerror(errno));
        if (::link(tempPath.c_str(), outputPath.c_str()) != 0)
            return failure(errno == EEXIST ? kOutputExists : kCannotWrite,
                           "cannot name the file " + outputPath + ": " + std::strerror(errno));
        return std::nullopt;
    }
};

AssetExportSession::AssetExportSession(MediaComposition composition, Preset preset)
    : composition_(std::move(composition)), preset_(preset) {}

AssetExportSession::~AssetExportSession() {
    // Comes before the join, so the wait lasts only until the worker notices the flag, not for the
    // rest of the export.
    cancelExport();
    // Released by its own completion handler, the worker goes on alone and touches nothing after it;
    // the process's orderly end joins it.
    joinOrHandOver(worker_);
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

// Only raises a flag that the worker polls. A session cancelled before its start still runs its
// thread when asked to export, which reports Cancelled and calls the handler.
void AssetExportSession::cancelExport() { cancelled_ = true; }

Size AssetExportSession::outputSize(Size renderSize, Preset preset) {
    if (renderSize.isEmpty()) return {};
    if (preset == Preset::HighestQuality) return {double(evenDown(renderSize.width)), double(evenDown(renderSize.height))};
    // The smaller ratio fits both sides: 1920 x 1080 gives 0.333 and 0.444, so the picture becomes
    // 640 x 360. Smaller pictures are enlarged, 320 x 240 to 640 x 480.
    const double k = std::min(640.0 / renderSize.width, 480.0 / renderSize.height);
    return {double(evenDown(renderSize.width * k)), double(evenDown(renderSize.height * k))};
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion) {
    std::lock_guard lock(mutex_);
    // started_ is not reset, so a session exports once.
    if (started_) return;
    started_ = true;
    status_ = Status::Exporting;
    // Assigned under the lock that run takes first, so worker_ is set before the export, and with
    // it the handler, can go on.
    worker_ = std::thread([this, completion = std::move(completion)]() mutable { run(std::move(completion)); });
}

void AssetExportSession::finish(Status status, std::optional<Error> error) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    // Stored after the error, so whoever sees Failed also finds its reason in error().
    status_ = status;
}

void AssetExportSession::run(std::function<void()> completion) {
    std::optional<VideoComposition> vc;
    std::string outputPath;
    {
        // Copies the settings so that the long export holds no lock and error() stays quick to
        // answer.
        std::lock_guard lock(mutex_);
        vc = videoComposition_;
        outputPath = outputPath_;
    }
    bool completed = false;
    auto result = exportFile(vc, outputPath, completed);
    // A cancel wins over the failure it causes (an interrupted read), not over a finished file.
    if (completed)
        finish(Status::Completed, std::nullopt);
    else if (cancelled_)
        finish(Status::Cancelled, std::nullopt);
    else
        finish(Status::Failed, result ? std::move(result) : failure(kUnsupported, "the export stopped"));
    // Must stay last: the handler may release the session, so no member may be touched after it.
    if (completion) completion();
}

std::optional<Error> AssetExportSession::exportFile(const std::optional<VideoComposition>& vc,
                                                    const std::string& outputPath, bool& completed) {
    if (cancelled_) return std::nullopt;
    const CompositionTrack* video = nullptr;
    const CompositionTrack* audio = nullptr;
    if (auto e = pickTracks(composition_, vc, video, audio)) return e;
    if (outputPath.empty()) return failure(kCannotWrite, "no output file");
    std::error_code ec;
    if (std::filesystem::exists(outputPath, ec)) return failure(kOutputExists, "the output file exists: " + outputPath);

    // Destroyed when exportFile returns, so an unfinished file is removed before run sets the
    // final status and calls the handler.
    Job job;
    job.cancelled = &cancelled_;
    job.progress = &progress_;
    job.duration = composition_.duration();
    const auto& vseg = video->segments[0];
    if (auto e = job.openSource(vseg, audio ? &audio->segments[0] : nullptr)) return e;
    AVRational frameDuration{0, 1};
    if (auto e = job.planPicture(vc, preset_, frameDuration)) return e;
    if (auto e = job.makeTempFile(outputPath)) return e;
    if (auto e = job.openEncoder(frameDuration, preset_ == Preset::HighestQuality)) return e;
    if (auto e = job.writeHeader()) return e;
    if (auto e = job.transcode(vseg.path)) return e;
    // transcode reports no error for a cancel; without this test a partly read source would be
    // finished as if complete.
    if (cancelled_) return std::nullopt;
    if (auto e = job.finishFile()) return e;
    // The last point where a cancel counts. Once publish succeeds the export is Completed, even if
    // the flag is raised meanwhile.
    if (cancelled_) return std::nullopt;
    if (auto e = job.publish(outputPath)) return e;
    progress_ = 1.0f;
    completed = true;
    return std::nullopt;
}

}  // namespace platform
