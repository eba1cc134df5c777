/*
 * Opens a media address with FFmpeg and turns requested times into RGBA pictures, either on the
 * caller's thread or on a worker. Both ways meet in frameAt, which opens the input when needed,
 * seeks back to a key frame, decodes forward and scales the picture it kept. Cancelling raises a
 * counter: a request remembers the value it started with and gives up once the counter is larger.
 * inputMutex_ is held for a whole decode, while the size limit and the queue have their own locks,
 * so changing either does not wait for a decode.
 */
#include "media/FFmpegAssetImageGenerator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Shutdown.h"
#include "platform/net/NetworkMap.h"

struct FFmpegAssetImageGenerator::Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    double duration = std::numeric_limits<double>::quiet_NaN();
    // Read by the interrupt callback on the thread that blocks in FFmpeg.
    const std::atomic<std::uint64_t>* cancelGeneration = nullptr;
    std::atomic<std::uint64_t> requestGeneration{0};

    // FFmpeg polls this while it blocks, and a non-zero answer aborts the call. With
    // requestGeneration 3 the call goes on while the counter is 3 and ends once a cancel makes it
    // 4.
    static int interrupt(void* opaque) {
        auto* in = static_cast<Input*>(opaque);
        return in->cancelGeneration->load() > in->requestGeneration.load() ? 1 : 0;
    }
    // The format context holds a raw pointer to this Input for its callback, so it is closed here,
    // while the two generation fields still exist.
    ~Input() {
        if (codec) avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
    }
};

namespace {

bool isNetworkAddress(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string s = url.substr(0, scheme);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s != "file";
}

double seconds(int64_t pts, AVRational base) { return pts == AV_NOPTS_VALUE ? NAN : double(pts) * av_q2d(base); }

// The decoded picture as RGBA, scaled to fit inside `max` (0 x 0: as it is).
std::optional<platform::Image> toImage(const AVFrame* frame, platform::Size max) {
    if (frame->width <= 0 || frame->height <= 0) return std::nullopt;
    int w = frame->width, h = frame->height;
    // Pictures are only ever made smaller, and a limit with either side at 0 is ignored. A 1920 x
    // 1080 picture under 640 x 640 takes the smaller factor, 1/3, and becomes 640 x 360.
    if (max.width > 0 && max.height > 0 && (w > max.width || h > max.height)) {
        const double k = std::min(max.width / double(w), max.height / double(h));
        // Very flat or narrow pictures could round to 0: 4000 x 2 under 100 x 100 has factor 0.025
        // and a height of 0.05, which is raised to 1.
        w = std::max(1, int(std::lround(w * k)));
        h = std::max(1, int(std::lround(h * k)));
    }
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGBA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return std::nullopt;
    platform::Image image(w, h);
    uint8_t* dst[4] = {image.bytes(), nullptr, nullptr, nullptr};
    int stride[4] = {int(image.stride()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    sws_freeContext(sws);
    return image;
}

}  // namespace

void FFmpegAssetImageGenerator::install() {
    platform::AssetImageGenerator::setFactory(
        [](const std::string& url) { return std::make_shared<FFmpegAssetImageGenerator>(url); });
}

FFmpegAssetImageGenerator::FFmpegAssetImageGenerator(std::string url)
    : url_(url.rfind("file://", 0) == 0 ? url.substr(7) : std::move(url)) {}

FFmpegAssetImageGenerator::~FFmpegAssetImageGenerator() {
    // The cancel comes first, so that a worker blocked in FFmpeg is interrupted and the join below
    // does not wait for a full decode.
    cancelAllFrameGeneration();
    {
        std::lock_guard lock(queueMutex_);
        // Set under queueMutex_, so the worker cannot test its wait condition, miss the change and
        // then sleep through the notification.
        stopping_ = true;
    }
    queueWake_.notify_all();
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id()) {
        // A handler on the worker held the last reference: the worker is inside that handler
        // or its release and touches nothing of this object once told (see work()). It goes on
        // alone; the process's orderly end joins it.
        if (releasing_) *releasing_ = true;
        platform::Shutdown::joinAtShutdown(std::move(worker_));
        return;
    }
    worker_.join();
}

void FFmpegAssetImageGenerator::setMaximumSize(platform::Size pixels) {
    std::lock_guard lock(sizeMutex_);
    maxSize_ = pixels;
}

bool FFmpegAssetImageGenerator::ensureOpen(std::uint64_t generation) {
    if (input_) {
        // The input outlives the request that opened it. Without the new generation, one earlier
        // cancel would make the callback interrupt every later read.
        input_->requestGeneration = generation;
        return true;
    }
    if (openFailed_) return false;
    std::string target = url_;
    if (isNetworkAddress(url_)) {
        const auto mapped = platform::NetworkMap::shared().mapUrl(url_);
        if (mapped.error) {
            openFailed_ = true;
            return false;
        }
        target = mapped.url;
    }
    auto in = std::make_unique<Input>();
    in->cancelGeneration = &cancelGeneration_;
    in->requestGeneration = generation;
    in->format = avformat_alloc_context();
    if (!in->format) return false;
    in->format->interrupt_callback.callback = &Input::interrupt;
    // The callback keeps this address. Moving the unique_ptr into input_ later leaves the Input
    // where it is, so the pointer stays valid.
    in->format->interrupt_callback.opaque = in.get();
    auto cancelled = [&] { return cancelGeneration_.load() > generation; };
    if (avformat_open_input(&in->format, target.c_str(), nullptr, nullptr) < 0) {
        in->format = nullptr;  // freed by FFmpeg on failure
        // Only a genuine failure is remembered, and later requests then fail at once. An open
        // ended by a cancel may be tried again by the next request.
        if (!cancelled()) openFailed_ = true;
        return false;
    }
    if (avformat_find_stream_info(in->format, nullptr) < 0) {
        if (!cancelled()) openFailed_ = true;
        return false;
    }
    if (in->format->duration != AV_NOPTS_VALUE && in->format->duration > 0)
        in->duration = double(in->format->duration) / AV_TIME_BASE;
    const AVCodec* decoder = nullptr;
    in->stream = av_find_best_stream(in->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (in->stream >= 0 && decoder) {
        AVStream* st = in->format->streams[in->stream];
        // The container's duration is preferred, and the video stream's own is used only when the
        // container gives none.
        if (!std::isfinite(in->duration) && st->duration != AV_NOPTS_VALUE)
            in->duration = seconds(st->duration, st->time_base);
        in->codec = avcodec_alloc_context3(decoder);
        if (!in->codec || avcodec_parameters_to_context(in->codec, st->codecpar) < 0 ||
            avcodec_open2(in->codec, decoder, nullptr) < 0) {
            if (in->codec) avcodec_free_context(&in->codec);
            // A decoder that cannot be set up does not fail the open: duration() still answers,
            // while frameAt sees stream -1 and returns no picture.
            in->stream = -1;
        }
    }
    input_ = std::move(in);
    return true;
}

double FFmpegAssetImageGenerator::duration() {
    // Read before waiting for the lock, so a cancel that arrives during the wait still applies to
    // this request if the input has yet to be opened.
    const std::uint64_t generation = cancelGeneration_.load();
    std::lock_guard lock(inputMutex_);
    if (!ensureOpen(generation)) return std::numeric_limits<double>::quiet_NaN();
    return input_->duration;
}

std::optional<platform::Image> FFmpegAssetImageGenerator::copyFrameAtTime(double at, double* actual) {
    return frameAt(at, actual, cancelGeneration_.load());
}

std::optional<platform::Image> FFmpegAssetImageGenerator::frameAt(double at, double* actual, std::uint64_t generation) {
    platform::Size max;
    {
        std::lock_guard lock(sizeMutex_);
        max = maxSize_;
    }
    std::lock_guard lock(inputMutex_);
    // Another decode may have held the lock for long, so the cancel is checked again before any
    // work starts.
    if (cancelGeneration_.load() > generation || !ensureOpen(generation)) return std::nullopt;
    Input& in = *input_;
    if (in.stream < 0 || !in.codec || !std::isfinite(at) || at < 0) return std::nullopt;
    AVStream* st = in.format->streams[in.stream];
    // The time is counted from the stream's start, so its start stamp is added. With time base
    // 1/1024, start 512 and a time of 2.0 the target is 2048 + 512 = 2560.
    const int64_t target = int64_t(at / av_q2d(st->time_base)) + (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
    if (av_seek_frame(in.format, in.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(in.format, in.stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
    // Pictures and references from the previous position must go, or they would mix with those
    // decoded after the seek.
    avcodec_flush_buffers(in.codec);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* kept = av_frame_alloc();
    bool have = false, done = false, draining = false;
    while (!done && packet && frame && kept) {
        if (cancelGeneration_.load() > generation) break;
        if (!draining) {
            const int r = av_read_frame(in.format, packet);
            if (r < 0) {
                // An interrupted read also returns an error, and this check keeps it from being
                // taken for the end of the file.
                if (cancelGeneration_.load() > generation) break;
                draining = true;
                // A null packet starts draining: the decoder gives up the pictures it still holds
                // and then reports the end, which finishes the loop.
                avcodec_send_packet(in.codec, nullptr);
            } else {
                if (packet->stream_index == in.stream) avcodec_send_packet(in.codec, packet);
                av_packet_unref(packet);
            }
        }
        for (;;) {
            const int r = avcodec_receive_frame(in.codec, frame);
            if (r == AVERROR(EAGAIN)) break;
            if (r < 0) {
                done = true;  // end of stream: the last picture stands
                break;
            }
            // Moving a reference into a frame does not release what that frame held, so the
            // earlier picture is let go first.
            av_frame_unref(kept);
            av_frame_move_ref(kept, frame);
            have = true;
            const double t = seconds(kept->best_effort_timestamp, st->time_base) -
                             (st->start_time != AV_NOPTS_VALUE ? seconds(st->start_time, st->time_base) : 0);
            // The first picture at or after the time wins, with 1 ms of tolerance for rounding:
            // for 1.0 a picture at 0.96 is passed over and one at 0.9995 is taken. A picture
            // without a time stamp is accepted as it comes.
            if (!std::isfinite(t) || t + 1e-3 >= at) {
                if (actual) *actual = std::isfinite(t) ? t : at;
                done = true;
                break;
            }
        }
    }
    std::optional<platform::Image> image;
    if (have && cancelGeneration_.load() <= generation) image = toImage(kept, max);
    av_frame_free(&kept);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return image;
}

void FFmpegAssetImageGenerator::generateFramesAsynchronously(std::vector<double> times, Handler handler) {
    std::lock_guard lock(queueMutex_);
    batches_.push_back(Batch{std::move(times), std::move(handler), cancelGeneration_.load()});
    // The thread starts with the first batch, under queueMutex_, so two callers cannot both start
    // one.
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    queueWake_.notify_all();
}

void FFmpegAssetImageGenerator::work() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(queueMutex_);
            queueWake_.wait(lock, [&] { return stopping_ || !batches_.empty(); });
            // Stopping alone does not end the loop. Batches still queued are taken first, and
            // since the destructor has raised the counter, their handlers hear Cancelled.
            if (batches_.empty()) return;
            batch = std::move(batches_.front());
            batches_.pop_front();
        }
        // A handler may hold the last reference to this generator (a caller's state that keeps
        // the generator), and drop it as it runs or as it is let go. The destructor, run on
        // this thread, then sets the flag, and nothing of this object is touched after it.
        bool destroyed = false;
        releasing_ = &destroyed;
        // Handlers hear the times in ascending order, not in the caller's: 3, 1, 2 is answered as
        // 1, 2, 3.
        std::sort(batch.times.begin(), batch.times.end());
        for (double t : batch.times) {
            if (cancelGeneration_.load() > batch.generation) {
                if (batch.handler) batch.handler(t, std::nullopt, t, Result::Cancelled);
                if (destroyed) return;
                continue;
            }
            double actual = t;
            auto image = frameAt(t, &actual, batch.generation);
            // Checked again after the decode, because an empty picture alone does not tell a
            // cancel from a failure.
            const bool cancelled = cancelGeneration_.load() > batch.generation;
            if (batch.handler)
                batch.handler(t, cancelled ? std::nullopt : image, actual,
                              cancelled ? Result::Cancelled : image ? Result::Succeeded : Result::Failed);
            if (destroyed) return;
        }
        // Released here rather than at the end of the scope, so that a destruction it sets off
        // shows in the flag before releasing_ is touched.
        batch.handler = nullptr;
        if (destroyed) return;
        releasing_ = nullptr;
    }
}

// Takes no lock, so it gets through while a decode holds inputMutex_. Requests made afterwards
// read the new value and are not affected.
void FFmpegAssetImageGenerator::cancelAllFrameGeneration() { cancelGeneration_.fetch_add(1); }
