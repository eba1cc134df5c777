#include "media/KSDecoderModule.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "media/KSAudioConverter.h"
#include "media/KSAudioFrame.h"
#include "media/KSAudioRender.h"
#include "media/KSDecoderInput.h"
#include "media/KSDecoderModuleDelegate.h"
#include "media/KSFrameQueue.h"
#include "media/KSMediaPacket.h"
#include "media/KSPacketQueue.h"
#include "media/KSPictureConverter.h"
#include "media/KSPlaybackClock.h"
#include "media/KSReadLoop.h"
#include "media/KSRecordFeed.h"
#include "media/KSVideoFrameRGB.h"
#include "media/KSVideoFrameYUV.h"
#include "media/MediaInfo_t.h"
#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/Strings.h"
#include "platform/Threads.h"

namespace {

constexpr double kLiveAheadLimit = 1.0;      // live: the newest frame may lead the clock by this much
constexpr double kFileDriftLimit = 0.5;      // other streams: the head frame may drift this far
constexpr double kAudioLagLimit = 0.5;       // picture ahead of sound by more than this pulls the sound
constexpr double kShortestPause = 0.01;      // the present thread's shortest pause
constexpr double kShortestWait = 0.001;      // its shortest wait for a picture to come due
constexpr int kKeyPacketFailuresTolerated = 5;
constexpr int kFirstFramePackets = 100;
constexpr std::size_t kMostHeldFrames = 6;  // queued frames beyond which pictures are packed

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

bool isPlanar420(int pixelFormat) {
    return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P;
}

// The library's log lines go to one decoder at most (none unless one is registered), so the
// library writes no log output of its own.
std::mutex gLogTargetMutex;
std::weak_ptr<KSDecoderModule::Impl> gLogTarget;
void decoderLogCallback(void* avcl, int level, const char* fmt, va_list args);

void initializeLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(decoderLogCallback); });
}

}  // namespace

// The decoder's state. Its parts with a lock of their own (input, frame queue, playback clock,
// packet queue, record feed, read loop) are separate classes; what stays here is the codecs
// with their conversions, touched by the caller's thread while opening, by the read thread while
// it reads and decodes, and by any thread that seeks, takes a snapshot or closes, always under
// condMutex (taken before the input's own lock); and the present thread's pass.
struct KSDecoderModule::Impl : std::enable_shared_from_this<KSDecoderModule::Impl> {
    // The codecs: guarded by condMutex between the read thread, close, seeking and snapshots.
    // A read pass holds it from its read to the end of its decoding.
    std::recursive_mutex condMutex;
    AVCodecContext* videoCodecCtx = nullptr;
    AVCodecContext* audioCodecCtx = nullptr;
    AVFrame* videoFrame = nullptr;  // the most recently decoded picture
    AVFrame* audioFrame = nullptr;
    AVFrame* receiveFrame = nullptr;
    KSAudioConverter audioConverter;  // sound to 16-bit
    KSPictureConverter pictureConverter;  // other layouts to 4:2:0, pictures to RGB
    bool isParaseSPSPPS = false;
    std::int64_t serialDecoderErrorCounts = 0;
    bool isKeyFrameError = false;
    bool waitForFirstKey = false;  // a live stream joined between key frames starts at the next one
    double nextVideoPosition = 0.0;  // where a picture without time stamp is placed
    double nextAudioPosition = 0.0;

    // Set at opening, read by every thread afterwards.
    double videoTimeBase = 0.04;
    double audioTimeBase = 0.025;
    double fps = 0.0;
    unsigned streamType = KSDecoderModule::kStreamTypeNone;
    std::string url;
    std::atomic<double> maxBufferTime{0.0};
    std::atomic<unsigned> videoFrameFormat{0};
    std::atomic<unsigned> width{0}, height{0};
    std::atomic<double> sampleRateValue{0.0};
    std::atomic<int> channelCount{0};

    std::atomic<bool> closeStream{false};
    // Seeks waiting for the input: a read that waits for network bytes gives way to them.
    std::atomic<int> seeksPending{0};

    // The parts with a lock of their own: the frame queue between the read and present threads,
    // the playback clock, and the recording path's packet queue and feed (idle in the app).
    KSFrameQueue frames;
    KSReadLoop readLoop{KSDecoderModule::kReadTimeout};
    // The demultiplexer; the library's interrupt check asks onBlocked.
    KSDecoderInput input{[this](const std::string& line) { log(line); }, [this] { return onBlocked(); }};
    AVPacket* readPacket = nullptr;  // the read thread's
    KSPlaybackClock playbackClock;
    KSPacketQueue packets;
    KSRecordFeed recordFeed{packets};

    // The present pass's own values, under its lock.
    std::mutex presentMutex;
    std::uint64_t shownCounter = 0;
    double lastShownPosition = 0.0;
    std::atomic<std::uint64_t> picturesShown{0};  // read by the present thread between passes

    std::mutex infoMutex;
    std::optional<nlohmann::json> info;

    std::mutex delegateMutex;
    std::weak_ptr<KSDecoderModuleDelegate> delegate;
    std::weak_ptr<KSDecoderModule> owner;  // the public object, for the delegate's calls

    void bindOwner(KSDecoderModule& m) {
        std::lock_guard lock(delegateMutex);
        if (owner.expired()) {
            owner = m.weak_from_this();
        }
    }

    // Facts read without the codecs' lock (the input may be inside a blocking read).
    std::atomic<int> videoCodecId{AV_CODEC_ID_NONE};
    std::atomic<int> videoPixelFormat{AV_PIX_FMT_NONE};
    std::atomic<int> selectedAudioPosition{-1};

    std::mutex threadsMutex;
    std::thread presentThread;
    std::mutex sleepMutex;
    std::condition_variable sleepCv;  // wakes the present thread when closing

    ~Impl() {
        readLoop.join();
        platform::joinOrHandOver(presentThread);
        recordFeed.stop();
        recordFeed.join();
        av_packet_free(&readPacket);
        closeLibrary();
    }

    // Delegate calls: the delegate and the public object are re-read for every call.
    template <class F>
    void tell(F&& f) {
        std::shared_ptr<KSDecoderModuleDelegate> d;
        std::shared_ptr<KSDecoderModule> me;
        {
            std::lock_guard lock(delegateMutex);
            d = delegate.lock();
            if (d) {
                me = owner.lock();
            }
        }
        if (d && me) {
            f(*d, *me);
        }
    }
    void log(const std::string& text) {
        const std::string line = "[Player log]=>" + text;
        tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleLogMessage(m, line); });
    }

    double clock() { return playbackClock.now(); }
    void resetDateTime(const KSMediaFrame& frame) { playbackClock.reset(frame.position()); }

    // ---- opening -------------------------------------------------------------------------

    // While the library blocks: the delegate hears of it, and a read that has waited past the
    // read time-out gives up (the stall ends the stream).
    bool onBlocked() {
        tell([](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleInterrupt(m); });
        if (closeStream) {
            return true;  // closing: no read is worth waiting for
        }
        bool fired = false;
        if (readLoop.timedOut(clock(), &fired)) {
            if (fired) {
                log("读流数据超时");
            }
            return true;
        }
        return false;
    }

    static void frameRateAndTimeBase(const AVStream* st, const AVCodecContext* ctx, double defaultTimeBase,
                                     double* pFps, double* pTimeBase) {
        double tb = defaultTimeBase;
        if (st->time_base.num && st->time_base.den) {
            tb = av_q2d(st->time_base);
        } else if (ctx && ctx->time_base.num && ctx->time_base.den) {
            tb = av_q2d(ctx->time_base);
        }
        double rate;
        if (st->avg_frame_rate.num && st->avg_frame_rate.den) {
            rate = av_q2d(st->avg_frame_rate);
        } else if (st->r_frame_rate.num && st->r_frame_rate.den) {
            rate = av_q2d(st->r_frame_rate);
        } else {
            rate = 1.0 / tb;
        }
        if (pFps) *pFps = rate;
        if (pTimeBase) *pTimeBase = tb;
    }

    AVCodecContext* openCodec(int index) {
        const AVStream* st = input.stream(index);
        if (!st) {
            return nullptr;
        }
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            return nullptr;
        }
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        ctx->pkt_timebase = st->time_base;
        if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Local files decode on frame threads for speed; network streams on slice threads,
            // which add no delay and report a broken packet with that packet.
            ctx->thread_count = 0;
            ctx->thread_type = input.isNetwork() ? FF_THREAD_SLICE : (FF_THREAD_FRAME | FF_THREAD_SLICE);
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        return ctx;
    }

    int openVideoStream(int index) {
        AVCodecContext* ctx = openCodec(index);
        if (!ctx) {
            return 2;
        }
        if (!videoFrame) videoFrame = av_frame_alloc();
        if (!receiveFrame) receiveFrame = av_frame_alloc();
        if (!videoFrame || !receiveFrame) {
            avcodec_free_context(&ctx);
            return 2;
        }
        const AVStream* st = input.stream(index);
        input.setVideoStream(index);
        videoCodecCtx = ctx;
        videoCodecId = ctx->codec_id;
        videoPixelFormat = ctx->pix_fmt;
        width = static_cast<unsigned>(std::max(0, ctx->width));
        height = static_cast<unsigned>(std::max(0, ctx->height));
        frameRateAndTimeBase(st, ctx, 0.04, &fps, &videoTimeBase);
        log(format("video codec size: %ld:%ld fps: %.3f tb: %f", static_cast<long>(ctx->width),
                   static_cast<long>(ctx->height), fps, videoTimeBase));
        log(format("video start time %f", st->start_time == AV_NOPTS_VALUE ? 0.0 : st->start_time * videoTimeBase));
        log(format("video disposition %d", st->disposition));
        return 0;
    }

    int openAudioStream(int index) {
        AVCodecContext* ctx = openCodec(index);
        if (!ctx) {
            return 2;
        }
        if (!audioConverter.prepare(ctx->sample_fmt, ctx->sample_rate, ctx->ch_layout.nb_channels)) {
            avcodec_free_context(&ctx);
            return 2;
        }
        if (!audioFrame) audioFrame = av_frame_alloc();
        if (!audioFrame) {
            audioConverter.reset();
            avcodec_free_context(&ctx);
            return 2;
        }
        input.setAudioStream(index);
        audioCodecCtx = ctx;
        {
            const std::vector<int> audioStreams = input.streamsOfType(AVMEDIA_TYPE_AUDIO);
            const auto it = std::find(audioStreams.begin(), audioStreams.end(), index);
            selectedAudioPosition = it == audioStreams.end() ? -1 : static_cast<int>(it - audioStreams.begin());
        }
        sampleRateValue = ctx->sample_rate;
        channelCount = ctx->ch_layout.nb_channels;
        frameRateAndTimeBase(input.stream(index), ctx, 0.025, nullptr, &audioTimeBase);
        log(format("audio codec smr: %.d fmt: %d chn: %d tb: %f", ctx->sample_rate, static_cast<int>(ctx->sample_fmt),
                   ctx->ch_layout.nb_channels, audioTimeBase));
        return 0;
    }

    int openVideoStreams() {
        input.setVideoStream(-1);
        for (int index : input.streamsOfType(AVMEDIA_TYPE_VIDEO)) {
            const AVStream* st = input.stream(index);
            if (!st || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                continue;
            }
            if (openVideoStream(index) == 0) {
                return 0;
            }
        }
        return 2;
    }

    int openAudioStreams() {
        input.setAudioStream(-1);
        for (int index : input.streamsOfType(AVMEDIA_TYPE_AUDIO)) {
            if (openAudioStream(index) == 0) {
                return 0;
            }
        }
        return 2;
    }

    bool open(const std::string& path, std::shared_ptr<KSByteSource> source) {
        std::lock_guard lock(condMutex);
        if (input.isOpen() || closeStream) {
            return false;
        }
        url = path;
        if (source) {
            // A wait for network bytes is no dead stream: the source times out a silent server;
            // the read time-out restarts from each wait, and closing gives the wait up.
            input.setByteSource(std::move(source), [this] {
                readLoop.stamp(clock());
                return closeStream.load() || seeksPending.load() > 0;
            });
        }
        if (!input.open(path, KSDecoderModule::kReadTimeout)) {
            closeLocked();
            return false;
        }
        const bool video = openVideoStreams() == 0;
        const bool audio = openAudioStreams() == 0;
        if ((!video && !audio) || !input.play()) {  // a live camera starts sending now
            closeLocked();
            return false;
        }
        maxBufferTime = 0.5;
        input.readTimes();
        playbackClock.setStartTime(input.startTime());
        streamType = KSDecoderModule::streamType(path);
        isParaseSPSPPS = false;
        waitForFirstKey = input.isRtsp();
        if (waitForFirstKey) {
            primeLiveStream();
        }
        input.markReady();
        return true;
    }

    // The live stream, unprobed: the packets up to the first picture are read and decoded here
    // (sound as it comes, pictures from the first key frame), so the picture size, format and
    // frame rate are known when the open returns, and the first picture waits in the queue.
    void primeLiveStream() {
        constexpr int kMostPrimingPackets = 400;  // a few seconds of a stream without key frames
        const int videoStream = input.videoStream();
        if (videoStream < 0) {
            return;
        }
        AVPacket* packet = av_packet_alloc();
        for (int i = 0; packet && i < kMostPrimingPackets && width == 0 && !closeStream; ++i) {
            if (input.read(packet) < 0) {
                break;  // the read loop meets the failure again and ends the stream
            }
            if (packet->stream_index == videoStream) {
                if (isKeyPacket(packet) && !isParaseSPSPPS) {
                    paraseSPSPPS(packet);
                }
                decodeVideo(packet);
            } else if (packet->stream_index == input.audioStream()) {
                decodeAudio(packet);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        const AVStream* st = input.stream(videoStream);
        const bool rateKnown = st && ((st->avg_frame_rate.num && st->avg_frame_rate.den) ||
                                      (st->r_frame_rate.num && st->r_frame_rate.den));
        if (!rateKnown && videoCodecCtx && videoCodecCtx->framerate.num > 0 && videoCodecCtx->framerate.den > 0) {
            fps = av_q2d(videoCodecCtx->framerate);  // from the parameter sets' timing
        }
        log(format("live stream primed: %ux%u fps: %.3f", width.load(), height.load(), fps));
    }

    // ---- closing -------------------------------------------------------------------------

    void closeScaler() { pictureConverter.reset(); }
    void closeAudioStream() {
        std::lock_guard lock(condMutex);
        input.setAudioStream(-1);
        audioConverter.reset();
        av_frame_free(&audioFrame);
        avcodec_free_context(&audioCodecCtx);
        selectedAudioPosition = -1;
        sampleRateValue = 0.0;
        channelCount = 0;
    }
    void closeVideoStream() {
        std::lock_guard lock(condMutex);
        input.setVideoStream(-1);
        closeScaler();
        av_frame_free(&videoFrame);
        av_frame_free(&receiveFrame);
        avcodec_free_context(&videoCodecCtx);
        videoCodecId = AV_CODEC_ID_NONE;
        videoPixelFormat = AV_PIX_FMT_NONE;
        width = 0;
        height = 0;
    }
    void closeLocked() {
        closeAudioStream();
        closeVideoStream();
        input.close();
    }
    void closeLibrary() {
        std::lock_guard lock(condMutex);
        closeLocked();
    }

    void refreahBuffer() { frames.clear(); }

    void stopRecord() { recordFeed.stop(); }

    // The decoder's own threads: a close from one of them (a delegate stopping the playback from
    // a callback) must not wait for the locks the other threads hold.
    std::atomic<std::thread::id> presentId{};
    bool onOwnThread() const {
        return readLoop.onReadThread() || presentId.load() == std::this_thread::get_id() || recordFeed.onFeedThread();
    }
    // Closing from an own thread: every thread leaves at its next check, and the last one to
    // leave releases the input and the codecs (~Impl).
    void requestClose() {
        closeStream = true;
        input.abort();
        recordFeed.stop();
        sleepCv.notify_all();
        frames.wake();
        playbackClock.stop();
    }

    void close() {
        if (onOwnThread()) {
            requestClose();
            return;
        }
        closeStream = true;
        input.abort();
        sleepCv.notify_all();
        frames.wake();  // a read thread waiting for room and a present thread waiting for frames leave
        closeAudioStream();  // waits for the read pass in progress (cut short by the interrupt check)
        closeVideoStream();
        stopRecord();
        packets.clear();
        {
            std::lock_guard lock(condMutex);
            input.close();
        }
        {
            std::lock_guard lock(gLogTargetMutex);
            gLogTarget.reset();
        }
        playbackClock.stop();
        refreahBuffer();
        // The threads leave at their next check; a thread closing its own decoder goes on alone.
        recordFeed.join();
        readLoop.join();
        std::lock_guard lock(threadsMutex);
        platform::joinOrHandOver(presentThread);
    }

    // ---- frames --------------------------------------------------------------------------

    std::shared_ptr<KSVideoFrame> paraseYUVFrame(AVFrame* pic) {
        const AVFrame* src = pic;
        if (!isPlanar420(pic->format)) {
            // Frames are YUV unless RGB was chosen: other layouts are converted to 4:2:0 first.
            src = pictureConverter.toYUV420(*pic);
            if (!src) {
                return nullptr;
            }
        }
        auto frame = frames.takeRecycled<KSVideoFrameYUV>();
        const std::uint8_t* planes[3] = {src->data[0], src->data[1], src->data[2]};
        const int linesizes[3] = {src->linesize[0], src->linesize[1], src->linesize[2]};
        if (src == pic && !pic->interlaced_frame && frames.count() < kMostHeldFrames) {
            // The decoder's own planes go on uncopied; the frame holds a reference to them. A
            // long queue is packed instead: each held picture keeps a decoder buffer from being
            // reused, and the decoder would allocate (and clear) new ones.
            std::shared_ptr<AVFrame> owner(av_frame_clone(pic), [](AVFrame* f) { av_frame_free(&f); });
            if (owner && frame->setPlanes(owner, planes, linesizes, src->width, src->height)) {
                return frame;
            }
        }
        if (!frame->fillFromPlanes(planes, linesizes, src->width, src->height)) {
            return nullptr;
        }
        if (pic->interlaced_frame) {
            const std::int64_t w = src->width, h = src->height;
            std::uint8_t* base = frame->pYUVBuffer();
            KSPictureConverter::interpolateOddRows(base, w, w, h);
            const std::int64_t cw = KSVideoFrameYUV::chromaWidth(w), ch = KSVideoFrameYUV::chromaHeight(h);
            KSPictureConverter::interpolateOddRows(base + KSVideoFrameYUV::cbOffset(w, h), cw, cw, ch);
            KSPictureConverter::interpolateOddRows(base + KSVideoFrameYUV::crOffset(w, h), cw, cw, ch);
        }
        return frame;
    }

    std::shared_ptr<KSVideoFrame> paraseRGBFrame(AVFrame* pic) {
        auto frame = pictureConverter.toRGB(*pic, frames.takeRecycled<KSVideoFrameRGB>());
        if (!frame) {
            log("RGB转换出问题了");
        }
        return frame;
    }

    // A time stamp in seconds; a missing one places the frame right after the previous one.
    static double positionOf(std::int64_t ts, double timeBase, double expected) {
        return ts == AV_NOPTS_VALUE ? expected : ts * timeBase;
    }

    std::shared_ptr<KSVideoFrame> handleVideoFrame(AVFrame* pic) {
        if (!pic->data[0]) {
            return nullptr;
        }
        auto frame = videoFrameFormat == 0 ? paraseYUVFrame(pic) : paraseRGBFrame(pic);
        if (!frame) {
            return nullptr;
        }
        frame->setWidth(pic->width);
        frame->setHeight(pic->height);
        frame->setPosition(positionOf(pic->best_effort_timestamp, videoTimeBase, nextVideoPosition));
        double d = pic->pkt_duration > 0 ? pic->pkt_duration * videoTimeBase : (fps > 0 ? 1.0 / fps : 0.0);
        d += pic->repeat_pict * videoTimeBase * 0.5;
        frame->setDuration(d);
        nextVideoPosition = frame->position() + d;
        return frame;
    }

    std::shared_ptr<KSAudioFrame> handleAudioFrame(AVFrame* f) {
        if (!f->data[0] || f->nb_samples <= 0) {
            return nullptr;
        }
        const int c = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : channelCount.load();
        const int rate = f->sample_rate > 0 ? f->sample_rate : static_cast<int>(sampleRateValue);
        if (c <= 0 || rate <= 0) {
            return nullptr;
        }
        const std::uint8_t* samples;
        int n;
        if (!audioConverter.convert(*f, c, rate, &samples, &n)) {
            log("fuck,音频数据格式不对，快去看看");
            return nullptr;
        }
        auto frame = std::make_shared<KSAudioFrame>();
        const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(c) * 2;
        frame->setPosition(positionOf(f->best_effort_timestamp, audioTimeBase, nextAudioPosition));
        double d = f->pkt_duration * audioTimeBase;
        if (d <= 0) {
            d = static_cast<double>(bytes) / (c * 2.0 * rate);
        }
        frame->setDuration(d);
        frame->setSamples(platform::Data(samples, samples + bytes));
        nextAudioPosition = frame->position() + d;
        return frame;
    }

    // ---- decoding ------------------------------------------------------------------------

    static bool isKeyPacket(const AVPacket* p) { return p->flags == AV_PKT_FLAG_KEY; }

    void paraseSPSPPS(AVPacket* packet) {
        const AVStream* st = input.stream(input.videoStream());
        if (!videoCodecCtx || !packet || !st) {
            return;
        }
        static constexpr std::uint8_t kStart[4] = {0, 0, 0, 1};
        if (packet->size >= 4 && std::memcmp(packet->data, kStart, 4) == 0) {
            isParaseSPSPPS = videoCodecCtx->extradata_size >= 4 && std::memcmp(videoCodecCtx->extradata, kStart, 4) == 0;
            return;
        }
        const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
        AVBSFContext* bsf = nullptr;
        if (!filter || av_bsf_alloc(filter, &bsf) < 0) {
            return;
        }
        bool converted = avcodec_parameters_copy(bsf->par_in, st->codecpar) >= 0;
        bsf->time_base_in = st->time_base;
        converted = converted && av_bsf_init(bsf) >= 0;
        if (converted) {
            AVPacket* in = av_packet_clone(packet);
            AVPacket* out = av_packet_alloc();
            converted = in && out && av_bsf_send_packet(bsf, in) >= 0 && av_bsf_receive_packet(bsf, out) >= 0;
            av_packet_free(&in);
            av_packet_free(&out);
        }
        // The converted parameter sets replace the codec's, in start-code form, for the recorder.
        if (converted && bsf->par_out->extradata_size > 0) {
            auto* extra = static_cast<std::uint8_t*>(
                av_mallocz(static_cast<std::size_t>(bsf->par_out->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (extra) {
                std::memcpy(extra, bsf->par_out->extradata, static_cast<std::size_t>(bsf->par_out->extradata_size));
                av_free(videoCodecCtx->extradata);
                videoCodecCtx->extradata = extra;
                videoCodecCtx->extradata_size = bsf->par_out->extradata_size;
            }
        }
        av_bsf_free(&bsf);
        isParaseSPSPPS = converted;
    }

    void onPicture(AVFrame* pic) {
        av_frame_unref(videoFrame);
        av_frame_move_ref(videoFrame, pic);
        width = static_cast<unsigned>(videoFrame->width);
        height = static_cast<unsigned>(videoFrame->height);
        videoPixelFormat = videoFrame->format;
        if (videoFrame->key_frame) {
            isKeyFrameError = false;
            serialDecoderErrorCounts = 0;
        }
        auto frame = handleVideoFrame(videoFrame);
        if (!frame) {
            return;
        }
        playbackClock.startIfStopped(frame->position());
        frames.push(std::move(frame));
    }

    void decodeVideo(AVPacket* packet) {
        if (!videoCodecCtx || !packet) {
            return;
        }
        const bool key = isKeyPacket(packet);
        if (isKeyFrameError && !key) {
            return;  // wait for a key frame that decodes
        }
        if (waitForFirstKey) {
            if (!key) {
                return;  // nothing before the first key frame can be shown
            }
            waitForFirstKey = false;
        }
        // An empty packet would drain the decoder: it is no picture to decode.
        bool failed = packet->size <= 0;
        if (!failed) {
            int r = avcodec_send_packet(videoCodecCtx, packet);
            failed = r < 0 && r != AVERROR(EAGAIN);
            while (!failed) {
                r = avcodec_receive_frame(videoCodecCtx, receiveFrame);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                    break;  // no picture yet: not a failure
                }
                if (r < 0) {
                    failed = true;
                    break;
                }
                onPicture(receiveFrame);
            }
        }
        if (failed && key) {
            isKeyFrameError = true;
            if (serialDecoderErrorCounts++ >= kKeyPacketFailuresTolerated) {
                log("连续IFrame解码错误，将强行停止播放");
                tell([](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleEndOfStream(m); });
            }
        }
    }

    void decodeAudio(AVPacket* packet) {
        if (!audioCodecCtx || !packet || packet->size <= 0) {
            return;
        }
        int r = avcodec_send_packet(audioCodecCtx, packet);
        if (r < 0 && r != AVERROR(EAGAIN)) {
            log("decode audio error, skip packet");
            return;
        }
        for (;;) {
            r = avcodec_receive_frame(audioCodecCtx, audioFrame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return;
            }
            if (r < 0) {
                log("decode audio error, skip packet");
                return;
            }
            if (auto frame = handleAudioFrame(audioFrame)) {
                frames.push(std::move(frame));
            }
        }
    }

    // At the end of the input the decoders give up the pictures and sound they still hold
    // (a decoder on frame threads keeps a few pictures back).
    void drainDecoders() {
        if (videoCodecCtx && avcodec_send_packet(videoCodecCtx, nullptr) >= 0) {
            while (avcodec_receive_frame(videoCodecCtx, receiveFrame) >= 0) {
                onPicture(receiveFrame);
            }
        }
        if (audioCodecCtx && avcodec_send_packet(audioCodecCtx, nullptr) >= 0) {
            while (avcodec_receive_frame(audioCodecCtx, audioFrame) >= 0) {
                if (auto frame = handleAudioFrame(audioFrame)) {
                    frames.push(std::move(frame));
                }
            }
        }
    }

    // ---- threads -------------------------------------------------------------------------

    // One pass of the read loop: wait for room in the frame queue, read a packet, decode it.
    KSReadLoop::Pass readPass() {
        frames.waitForRoom(KSDecoderModule::queueLimit(streamType), [this] { return closeStream.load(); });
        // A seek that cut a wait for bytes short goes first (it holds the input for microseconds).
        while (seeksPending.load() > 0 && !closeStream) {
            std::this_thread::yield();
        }
        std::lock_guard lock(condMutex);
        if (closeStream || !input.isOpen() || !readPacket) {
            return KSReadLoop::Pass::Stopped;
        }
        // The read time-out counts from here: a wait for room in the queue is no stall.
        readLoop.stamp(clock());
        AVPacket* packet = readPacket;
        if (input.read(packet) < 0) {
            if (seeksPending.load() > 0 && !closeStream) {
                av_packet_unref(packet);
                return KSReadLoop::Pass::Next;  // given up for a seek: reading goes on from its position
            }
            if (!closeStream) {
                drainDecoders();
            }
            log("读取流数据错误了，将停止播放");
            return KSReadLoop::Pass::Ended;
        }
        if (packet->stream_index == input.videoStream()) {
            if (isKeyPacket(packet) && !isParaseSPSPPS) {
                paraseSPSPPS(packet);
            }
            decodeVideo(packet);
        } else if (packet->stream_index == input.audioStream()) {
            decodeAudio(packet);
        }
        av_packet_unref(packet);
        return KSReadLoop::Pass::Next;
    }

    bool canPopframe(const KSVideoFrame& head) {
        auto e = playbackClock.elapsed();
        if (!e) {
            resetDateTime(head);
            e = playbackClock.elapsed();
        }
        const double now = *e;
        if (streamType == KSDecoderModule::kStreamTypeOther) {
            const std::shared_ptr<KSMediaFrame> newest = frames.newest();
            if (newest && newest->position() - now > kLiveAheadLimit) {
                resetDateTime(*newest);
                log("直播流时间戳超过本地计时器1秒了，增加计时器的值，否则会延迟过大！！！！！！！！！");
            }
        } else if (std::fabs(now - head.position()) > kFileDriftLimit) {
            resetDateTime(head);
        }
        return now > head.position();
    }

    void checkAudioPosition(double position) {
        if (input.audioStream() < 0) {
            return;
        }
        auto audio = KSAudioRender::shareInstance();
        if (position - audio->playPosition() > kAudioLagLimit) {
            log(format("音视频不同步超过 %2f 秒钟，调整音频播放进度", kAudioLagLimit));
            audio->setPlayPosition(position);
        }
    }

    void popVideoFrame(const std::shared_ptr<KSVideoFrame>& frame) {
        if (frame->format() == KSVideoFrame::kFormatRGB) {
            const auto& rgb = static_cast<const KSVideoFrameRGB&>(*frame);
            tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleVideoDataRGBFrame(m, rgb); });
        } else {
            const auto& yuv = static_cast<const KSVideoFrameYUV&>(*frame);
            tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleVideoDataYUVFrame(m, yuv); });
        }
    }

    double presentPass() {
        // One pass at a time: the present thread's, or a caller's beside it.
        std::lock_guard pass(presentMutex);
        // Sound is handed on at once: every audio frame at the head goes in this pass, so a
        // stream with more audio frames than two a picture interval does not fall behind. Then
        // at most one picture, when it is due; a picture that is not due holds back everything
        // behind it. No lock is held while a frame is handed on.
        while (std::shared_ptr<KSMediaFrame> head = frames.head()) {
            bool done = false;
            bool picture = false;
            if (head->type() == KSMediaFrame::kTypeAudio) {
                auto audio = std::static_pointer_cast<KSAudioFrame>(head);
                tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleAudioData(m, audio); });
                done = true;
            } else if (head->type() == KSMediaFrame::kTypeVideo) {
                picture = true;
                auto video = std::static_pointer_cast<KSVideoFrame>(head);
                if (canPopframe(*video)) {
                    lastShownPosition = video->position();
                    checkAudioPosition(lastShownPosition);
                    popVideoFrame(video);
                    if (video->format() == KSVideoFrame::kFormatYUV) {
                        static_cast<KSVideoFrameYUV&>(*video).releasePlanes();  // the decoder's buffer goes back
                    }
                    frames.recycle(video);
                    ++shownCounter;
                    ++picturesShown;
                    done = true;
                }
            } else {
                done = true;  // nothing to hand on
            }
            if (done) {
                frames.popIfHead(head);  // a delegate may have emptied the queue meanwhile
            }
            if (picture || closeStream) {
                break;
            }
        }
        --shownCounter;
        if (shownCounter % 5 == 0) {
            const double position = lastShownPosition;
            const double total = input.duration();
            tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleTimeChange(m, position, total); });
        }
        if (readLoop.hasEnded() && !closeStream && frames.count() == 0) {
            tell([](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleEndOfStream(m); });
        }
        // A stream without pictures has no frame rate: the shortest pause then.
        return fps > 0 ? std::max(kShortestPause, 1.0 / (2.0 * fps)) : kShortestPause;
    }

    // With a video stream, sound rides along with the pictures: a waiter for frames wakes for
    // the next picture, or once a tenth of a second of sound has gathered.
    void waitForFrames() {
        frames.waitForFrames([this] { return closeStream || readLoop.hasEnded(); }, input.videoStream() >= 0);
    }

    // The present thread keeps the pace of the passes (a pass that showed a picture is followed
    // by a pause of half a frame interval, so a late stream catches up two pictures a frame
    // interval) but otherwise wakes only when there is something to do: while the queue is
    // empty it waits for frames (waitForFrames), the end of the input or closing; sound at the
    // head goes on at once; a picture at the head is waited for until it is due, at most one
    // pause at a time. Once the input has ended and the queue has run dry, it passes every
    // pause, reporting the end each time.
    void popFramesThreadProc() {
        using Steady = std::chrono::steady_clock;
        log("送数据线程开始");
        std::optional<Steady::time_point> lastPicture;  // when this thread last showed one
        auto sleep = [&](double seconds) {
            std::unique_lock lock(sleepMutex);
            sleepCv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return closeStream.load(); });
        };
        while (!closeStream) {
            const std::uint64_t shownBefore = picturesShown;
            const double pause = presentPass();
            if (picturesShown != shownBefore) {
                lastPicture = Steady::now();
            }
            // Until the next pass has something to do.
            while (!closeStream) {
                const std::shared_ptr<KSMediaFrame> head = frames.head();
                if (!head) {
                    if (readLoop.hasEnded()) {
                        sleep(pause);
                        break;
                    }
                    waitForFrames();
                    continue;
                }
                // A pass that showed a picture is followed by a pause, whatever comes next.
                const double pauseLeft =
                    lastPicture ? pause - std::chrono::duration<double>(Steady::now() - *lastPicture).count() : 0.0;
                const auto elapsed = playbackClock.elapsed();
                double wait = pauseLeft;  // sound goes on then; a stopped clock starts at this picture
                if (head->type() == KSMediaFrame::kTypeVideo && elapsed) {
                    wait = std::max(wait, std::min(pause, head->position() - *elapsed));  // and until it is due
                }
                if (wait > 0) {
                    sleep(std::max(wait, kShortestWait));
                }
                break;
            }
        }
        log("送数据线程结束");
    }

    // A copy of a compressed packet for the recorder, placed at the current decoded picture
    // (or sound block) in whole seconds; the list keeps about the last ten seconds.
    void keepRecordPacket(const AVPacket& packet, unsigned type, bool audio) {
        if (packet.size <= 0) {
            return;
        }
        auto p = std::make_shared<KSMediaPacket>();
        p->setData(platform::Data(packet.data, packet.data + packet.size));
        p->setType(type);
        {
            std::lock_guard lock(condMutex);
            const double timeBase = audio ? audioTimeBase : videoTimeBase;
            if (audio) {
                p->setDuration(packet.duration * timeBase);
            }
            const AVFrame* current = audio ? audioFrame : videoFrame;
            const std::int64_t ts = current ? current->best_effort_timestamp : AV_NOPTS_VALUE;
            p->setPosition(ts == AV_NOPTS_VALUE ? 0 : static_cast<std::int64_t>(ts * timeBase));
        }
        packets.push(std::move(p));
    }

    // ---- snapshots -----------------------------------------------------------------------

    // The head picture when it is RGB; otherwise the most recently decoded picture, also when
    // the queue has just run dry (the present thread takes each picture as it comes, so during
    // playback the queue is often empty while a picture is on the screen).
    std::optional<platform::Image> snapShot() {
        const std::shared_ptr<KSMediaFrame> head = frames.head();
        if (head && head->type() == KSMediaFrame::kTypeVideo &&
            static_cast<const KSVideoFrame&>(*head).format() == KSVideoFrame::kFormatRGB) {
            return static_cast<const KSVideoFrameRGB&>(*head).asImage();
        }
        std::lock_guard lock(condMutex);
        if (closeStream || !input.isOpen() || !videoFrame || !videoFrame->data[0]) {
            return std::nullopt;
        }
        auto rgb = pictureConverter.toRGB(*videoFrame, std::make_shared<KSVideoFrameRGB>());
        return rgb ? rgb->asImage() : std::nullopt;
    }
};

namespace {

void decoderLogCallback(void* avcl, int level, const char* fmt, va_list args) {
    (void)avcl;
    (void)level;
    std::shared_ptr<KSDecoderModule::Impl> target;
    {
        std::lock_guard lock(gLogTargetMutex);
        target = gLogTarget.lock();
    }
    if (!target) {
        return;
    }
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    target->tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleLogMessage(m, buf); });
}

}  // namespace

// ---- the public object -------------------------------------------------------------------

unsigned KSDecoderModule::queueLimit(unsigned type) {
    switch (type) {
        case kStreamTypeFile:
            return 48;
        case kStreamTypeHTTP:
            return 80;
        default:
            return 256;
    }
}

KSDecoderModule::KSDecoderModule() : d_(std::make_shared<Impl>()) { initializeLibrary(); }

KSDecoderModule::~KSDecoderModule() {
    if (auto d = delegate()) {
        d->decoderModuleLogMessage(*this, "[Player log]=>结束播放，释放资源");
    }
    close();
    avformat_network_deinit();
}

std::shared_ptr<KSDecoderModule> KSDecoderModule::decoderWithStreamPath(const std::string& path,
                                                                        platform::Error* error,
                                                                        std::shared_ptr<KSByteSource> source) {
    auto decoder = std::make_shared<KSDecoderModule>();
    if (!decoder->open(path, std::move(source))) {
        if (error) {
            *error = platform::Error{"decoder", 1, ""};
        }
        return nullptr;
    }
    return decoder;
}

unsigned KSDecoderModule::streamType(const std::string& path) {
    const std::string lower = platform::Strings::lowercasedAscii(path);
    if (lower.starts_with("file")) {
        return kStreamTypeFile;
    }
    if (lower.starts_with("http")) {
        return kStreamTypeHTTP;
    }
    return kStreamTypeOther;
}

bool KSDecoderModule::open(const std::string& path) { return open(path, nullptr); }

bool KSDecoderModule::open(const std::string& path, std::shared_ptr<KSByteSource> source) {
    d_->bindOwner(*this);
    return d_->open(path, std::move(source));
}

void KSDecoderModule::close() { d_->close(); }

void KSDecoderModule::interrupt() { d_->requestClose(); }

unsigned KSDecoderModule::frameWidth() const { return validVideo() ? d_->width.load() : 0; }
unsigned KSDecoderModule::frameHeight() const { return validVideo() ? d_->height.load() : 0; }
double KSDecoderModule::sampleRate() const { return validAudio() ? d_->sampleRateValue.load() : 0.0; }
int KSDecoderModule::channels() const { return validAudio() ? d_->channelCount.load() : 0; }

double KSDecoderModule::duration() const { return d_->input.isReady() ? d_->input.duration() : 0.0; }
double KSDecoderModule::startTime() const { return d_->input.isReady() ? d_->input.startTime() : 0.0; }

bool KSDecoderModule::validVideo() const { return d_->input.videoStream() >= 0; }
bool KSDecoderModule::validAudio() const { return d_->input.audioStream() >= 0; }

bool KSDecoderModule::isH264Stream() const { return d_->videoCodecId == AV_CODEC_ID_H264; }

bool KSDecoderModule::camPuase() const {
    return d_->streamType == kStreamTypeFile || d_->streamType == kStreamTypeHTTP;
}
bool KSDecoderModule::canSeek() const { return camPuase(); }
bool KSDecoderModule::isRecording() const { return d_->recordFeed.isRecording(); }

std::optional<std::string> KSDecoderModule::videoStreamFormatName() const {
    if (!validVideo()) {
        return std::nullopt;
    }
    const auto f = static_cast<AVPixelFormat>(d_->videoPixelFormat.load());
    if (f == AV_PIX_FMT_NONE) {
        return std::string();
    }
    const char* name = av_get_pix_fmt_name(f);
    return std::string(name ? name : "?");
}

int KSDecoderModule::selectedAudioStream() const { return validAudio() ? d_->selectedAudioPosition.load() : -1; }

unsigned KSDecoderModule::currentVideoFormat() const { return d_->videoFrameFormat; }
double KSDecoderModule::fps() const { return d_->fps; }
double KSDecoderModule::maxBufferTime() const { return d_->maxBufferTime; }
const std::string& KSDecoderModule::url() const { return d_->url; }
unsigned KSDecoderModule::type() const { return d_->streamType; }

nlohmann::json KSDecoderModule::info() {
    std::lock_guard infoLock(d_->infoMutex);
    if (d_->info) {
        return *d_->info;
    }
    std::lock_guard lock(d_->condMutex);
    if (!d_->input.isOpen()) {
        return nlohmann::json::object();
    }
    d_->info = d_->input.describe();
    return *d_->info;
}

void KSDecoderModule::setDelegate(std::weak_ptr<KSDecoderModuleDelegate> delegate) {
    d_->bindOwner(*this);
    std::lock_guard lock(d_->delegateMutex);
    d_->delegate = std::move(delegate);
}

std::shared_ptr<KSDecoderModuleDelegate> KSDecoderModule::delegate() const {
    std::lock_guard lock(d_->delegateMutex);
    return d_->delegate.lock();
}

void KSDecoderModule::setMaxBufferingTime(double seconds) {
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    if (seconds > 3 && canSeek()) {
        seconds = 3;
    }
    std::lock_guard lock(d_->condMutex);
    d_->input.setMaxDelay(seconds);
    d_->maxBufferTime = seconds;
}

bool KSDecoderModule::setupVideoFrameFormat(unsigned format) {
    {
        std::lock_guard lock(d_->condMutex);
        if (format == KSVideoFrame::kFormatYUV && d_->videoCodecCtx && isPlanar420(d_->videoCodecCtx->pix_fmt)) {
            d_->videoFrameFormat = KSVideoFrame::kFormatYUV;
            return true;
        }
        d_->videoFrameFormat = KSVideoFrame::kFormatRGB;
    }
    refreahBuffer();
    return format == KSVideoFrame::kFormatRGB;
}

void KSDecoderModule::setSelectedAudioStream(int position) {
    std::lock_guard lock(d_->condMutex);
    const std::vector<int> audioStreams = d_->input.streamsOfType(AVMEDIA_TYPE_AUDIO);
    if (!d_->input.isOpen() || position < 0 || position >= static_cast<int>(audioStreams.size())) {
        return;
    }
    const int index = audioStreams[static_cast<std::size_t>(position)];
    d_->closeAudioStream();
    if (d_->openAudioStream(index) != 0) {
        d_->log("选择音频通道失败");
    }
}

void KSDecoderModule::setPosition(double seconds) {
    if (!(seconds >= 0) || !canSeek() || seconds > duration()) {
        return;
    }
    bool any = false;
    {
        struct Pending {
            std::atomic<int>& count;
            explicit Pending(std::atomic<int>& c) : count(c) { ++count; }
            ~Pending() { --count; }
        } pending(d_->seeksPending);
        std::lock_guard lock(d_->condMutex);
        if (!d_->input.isOpen()) {
            return;
        }
        auto seek = [&](int stream, double timeBase, AVCodecContext* codec) {
            if (stream < 0 || !codec) {
                return;
            }
            const auto target = static_cast<std::int64_t>(seconds / timeBase);
            if (d_->input.seek(stream, target)) {
                avcodec_flush_buffers(codec);
                any = true;
            }
        };
        seek(d_->input.videoStream(), d_->videoTimeBase, d_->videoCodecCtx);
        seek(d_->input.audioStream(), d_->audioTimeBase, d_->audioCodecCtx);
    }
    if (any) {
        refreahBuffer();
    }
}

bool KSDecoderModule::pasue() { return camPuase(); }

std::optional<platform::Image> KSDecoderModule::snapShot() { return d_->snapShot(); }

void KSDecoderModule::refreahBuffer() { d_->refreahBuffer(); }

int KSDecoderModule::startDecode() {
    std::lock_guard threads(d_->threadsMutex);
    if (d_->closeStream) {
        return 2;
    }
    {
        std::lock_guard lock(d_->condMutex);
        if (!d_->input.isOpen()) {
            return 2;
        }
    }
    if (d_->readLoop.isRunning() || d_->presentThread.joinable()) {
        return 0;
    }
    d_->bindOwner(*this);
    d_->serialDecoderErrorCounts = 0;
    if (!d_->readPacket) {
        d_->readPacket = av_packet_alloc();
    }
    auto self = d_;
    // The threads hold the decoder's state until they have left.
    d_->readLoop.start({[self] { return self->input.videoStream() >= 0 || self->input.audioStream() >= 0; },
                        [self] { return self->readPass(); }, [self] { return self->closeStream.load(); },
                        [self](const std::string& line) { self->log(line); },
                        [self] { self->frames.wake(); }});  // a present thread waiting for frames sees the end
    d_->presentThread = std::thread([self] {
        self->presentId = std::this_thread::get_id();
        self->popFramesThreadProc();
        self->presentId = std::thread::id();
    });
    return 0;
}

void KSDecoderModule::paraseSPSPPS(AVPacket* packet) {
    std::lock_guard lock(d_->condMutex);
    d_->paraseSPSPPS(packet);
}

void KSDecoderModule::decodeVideo(AVPacket* packet) {
    std::lock_guard lock(d_->condMutex);
    d_->decodeVideo(packet);
}

void KSDecoderModule::decodeAudio(AVPacket* packet) {
    std::lock_guard lock(d_->condMutex);
    d_->decodeAudio(packet);
}

void KSDecoderModule::resetDateTime(const KSMediaFrame& frame) { d_->resetDateTime(frame); }
bool KSDecoderModule::canPopframe(const KSVideoFrame& frame) { return d_->canPopframe(frame); }
void KSDecoderModule::checkAudioPosition(double position) { d_->checkAudioPosition(position); }
double KSDecoderModule::presentPass() { return d_->presentPass(); }
void KSDecoderModule::waitForFrames() { d_->waitForFrames(); }

void KSDecoderModule::setClock(std::function<double()> now) {
    d_->playbackClock.setTimeSource(std::move(now));
}

void KSDecoderModule::queueFrame(std::shared_ptr<KSMediaFrame> frame) {
    if (frame) {
        d_->frames.push(std::move(frame));
    }
}

std::size_t KSDecoderModule::queuedFrameCount() const { return d_->frames.count(); }

void KSDecoderModule::getMediaInfo(MediaInfo_t* info) {
    std::lock_guard lock(d_->condMutex);
    if (!info || !d_->input.isOpen() || !d_->videoCodecCtx || d_->videoCodecCtx->codec_id != AV_CODEC_ID_H264) {
        return;
    }
    info->videoValid = validVideo();
    info->fps = static_cast<float>(d_->fps);
    info->width = static_cast<std::int32_t>(d_->width.load());
    info->height = static_cast<std::int32_t>(d_->height.load());
    info->fillParameterSets(d_->videoCodecCtx->extradata, static_cast<std::size_t>(std::max(0, d_->videoCodecCtx->extradata_size)));
    if (d_->audioCodecCtx && d_->audioCodecCtx->codec_id == AV_CODEC_ID_AAC) {
        AVCodecContext* a = d_->audioCodecCtx;
        info->audioValid = validAudio();
        info->channels = a->ch_layout.nb_channels;
        info->samples = a->sample_rate;
        info->fillAacInfo(a->extradata, static_cast<std::size_t>(std::max(0, a->extradata_size)), a->sample_rate,
                          a->ch_layout.nb_channels);
    }
}

bool KSDecoderModule::startRecord() {
    if (!d_->closeStream) {
        d_->bindOwner(*this);
        // The feed holds the decoder's state until it has left.
        auto self = d_;
        d_->recordFeed.start(
            [self](const std::shared_ptr<KSMediaPacket>& packet) {
                self->tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleOriginMediaData(m, packet); });
            },
            [self](const std::string& line) { self->log(line); });
        if (d_->closeStream) {
            d_->recordFeed.stop();  // closed meanwhile
        }
    }
    return true;
}

void KSDecoderModule::stopRecord() { d_->stopRecord(); }

void KSDecoderModule::checkRecordBufferDuration(double position) { d_->packets.trimBefore(position); }

void KSDecoderModule::addH264Packet(AVPacket* packet) {
    if (packet) {
        const unsigned type = packet->flags == AV_PKT_FLAG_KEY ? KSMediaPacket::kTypeH264KeyFrame
                                                               : KSMediaPacket::kTypeH264Frame;
        d_->keepRecordPacket(*packet, type, false);
    }
}

void KSDecoderModule::addAACPacket(AVPacket* packet) {
    if (packet) {
        d_->keepRecordPacket(*packet, KSMediaPacket::kTypeAAC, true);
    }
}

void KSDecoderModule::popMessage(const std::string& text) { d_->log(text); }

// ---- first-frame thumbnail ---------------------------------------------------------------

std::optional<platform::Image> KSDecoderModule::getFirstFrame(const std::string& path) {
    auto decoder = std::make_shared<KSDecoderModule>();
    if (!decoder->open(path)) {
        return std::nullopt;
    }
    std::optional<platform::Image> image;
    AVPacket* packet = av_packet_alloc();
    Impl& d = *decoder->d_;
    for (int i = 0; i < kFirstFramePackets && packet && !image; ++i) {
        {
            std::lock_guard lock(d.condMutex);
            if (d.input.read(packet) < 0) {
                if (decoder->validVideo()) {
                    d.drainDecoders();
                    image = decoder->snapShot();
                }
                break;
            }
            if (packet->stream_index == d.input.videoStream()) {
                d.decodeVideo(packet);
            }
            av_packet_unref(packet);
        }
        if (decoder->validVideo()) {
            image = decoder->snapShot();
        }
    }
    av_packet_free(&packet);
    decoder->close();
    return image;
}
