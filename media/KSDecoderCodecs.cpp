/*
 * Opens the decoders for the chosen video and audio streams and turns packets into frames for the
 * play queue. dispatchPacket sends a packet to decodeVideo or decodeAudio; pictures pass through
 * onPicture and handleVideoFrame, sound through handleAudioFrame, and both end in frames_. Streams
 * have to be opened before packets are dispatched, and a seek flushes the decoders it moved.
 * codecsLock_ guards the contexts, the working frames and the error flags, and since methods that
 * hold it call others that take it again, it has to be a recursive lock.
 */
#include "media/KSDecoderCodecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "media/KSAudioFrame.h"
#include "media/KSDecoderInput.h"
#include "media/KSFrameQueue.h"
#include "media/KSLogLine.h"
#include "media/KSPlaybackClock.h"
#include "media/KSStreamInfo.h"
#include "media/KSVideoFrameRGB.h"
#include "media/KSVideoFrameYUV.h"
#include "media/MediaInfo_t.h"
#include "platform/Image.h"

namespace {

// The count is compared before it is raised, so five failures pass and the sixth in a row calls
// keyFramesFailing_.
constexpr int kKeyPacketFailuresTolerated = 5;
constexpr std::size_t kMostHeldFrames = 6;  // queued frames beyond which pictures are packed

// The two formats differ in value range, not in plane layout, so both can go on without
// conversion.
bool isPlanar420Format(int pixelFormat) {
    return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P;
}

bool isKeyPacket(const AVPacket* p) { return p->flags == AV_PKT_FLAG_KEY; }

// A time stamp in seconds; a missing one places the frame right after the previous one.
double positionOf(std::int64_t ts, double timeBase, double expected) {
    // A stamp of 90,000 with a time base of 1/90,000 is 1.0 s.
    return ts == AV_NOPTS_VALUE ? expected : ts * timeBase;
}

}  // namespace

KSDecoderCodecs::KSDecoderCodecs(KSDecoderInput& input, KSFrameQueue& frames, KSPlaybackClock& clock,
                                 KSStreamInfo& facts, Log log, std::function<void()> keyFramesFailing)
    : input_(input),
      frames_(frames),
      clock_(clock),
      facts_(facts),
      log_(std::move(log)),
      keyFramesFailing_(std::move(keyFramesFailing)) {}

KSDecoderCodecs::~KSDecoderCodecs() {
    closeAudioStream();
    closeVideoStream();
}

// Clearing isParaseSPSPPS makes the next key packet go through paraseSPSPPS again. With
// firstKeyFrame set, video packets are dropped until a key packet arrives.
void KSDecoderCodecs::startAt(bool firstKeyFrame) {
    std::lock_guard lock(codecsLock_);
    isParaseSPSPPS = false;
    waitForFirstKey = firstKeyFrame;
}

void KSDecoderCodecs::resetErrorCount() {
    std::lock_guard lock(codecsLock_);
    serialDecoderErrorCounts = 0;
}

bool KSDecoderCodecs::isPlanar420Video() {
    std::lock_guard lock(codecsLock_);
    return videoCodecCtx && isPlanar420Format(videoCodecCtx->pix_fmt);
}

// Seeks the open streams one after the other and answers true if at least one seek succeeded.
bool KSDecoderCodecs::seek(double seconds) {
    std::lock_guard lock(codecsLock_);
    bool any = false;
    auto seekStream = [&](int stream, double timeBase, AVCodecContext* codec) {
        if (stream < 0 || !codec) {
            return;
        }
        // Seconds become ticks of the stream's own time base: 10 s at 0.001 is 10,000.
        const auto target = static_cast<std::int64_t>(seconds / timeBase);
        if (input_.seek(stream, target)) {
            // Flushed only after a successful seek; when the seek is refused, the decoder keeps
            // the references it needs to go on from where it was.
            avcodec_flush_buffers(codec);
            any = true;
        }
    };
    seekStream(input_.videoStream(), facts_.videoTimeBase, videoCodecCtx);
    seekStream(input_.audioStream(), facts_.audioTimeBase, audioCodecCtx);
    return any;
}

// Works between packets because onPicture leaves the latest picture in videoFrame. The RGB frame
// is newly made rather than recycled, so the play queue's frames are not involved.
std::optional<platform::Image> KSDecoderCodecs::currentPicture() {
    std::lock_guard lock(codecsLock_);
    if (!videoFrame || !videoFrame->data[0]) {
        return std::nullopt;
    }
    auto rgb = pictureConverter.toRGB(*videoFrame, std::make_shared<KSVideoFrameRGB>());
    return rgb ? rgb->asImage() : std::nullopt;
}

// Answers false, with info untouched, unless the open video is H.264. Sound other than AAC still
// gives true, but the audio fields are then left as the caller set them.
bool KSDecoderCodecs::fillMediaInfo(MediaInfo_t* info) {
    std::lock_guard lock(codecsLock_);
    if (!videoCodecCtx || videoCodecCtx->codec_id != AV_CODEC_ID_H264) {
        return false;
    }
    info->videoValid = input_.videoStream() >= 0;
    info->fps = static_cast<float>(facts_.fps);
    info->width = static_cast<std::int32_t>(facts_.width.load());
    info->height = static_cast<std::int32_t>(facts_.height.load());
    info->fillParameterSets(videoCodecCtx->extradata, static_cast<std::size_t>(std::max(0, videoCodecCtx->extradata_size)));
    if (audioCodecCtx && audioCodecCtx->codec_id == AV_CODEC_ID_AAC) {
        AVCodecContext* a = audioCodecCtx;
        info->audioValid = input_.audioStream() >= 0;
        info->channels = a->ch_layout.nb_channels;
        info->samples = a->sample_rate;
        info->fillAacInfo(a->extradata, static_cast<std::size_t>(std::max(0, a->extradata_size)), a->sample_rate,
                          a->ch_layout.nb_channels);
    }
    return true;
}

void KSDecoderCodecs::placeRecordPacket(const AVPacket& packet, bool audio, double* position, double* duration) {
    std::lock_guard lock(codecsLock_);
    const double timeBase = audio ? facts_.audioTimeBase : facts_.videoTimeBase;
    *duration = audio ? packet.duration * timeBase : 0.0;
    const AVFrame* current = audio ? audioFrame : videoFrame;
    const std::int64_t ts = current ? current->best_effort_timestamp : AV_NOPTS_VALUE;
    *position = ts == AV_NOPTS_VALUE ? 0 : static_cast<std::int64_t>(ts * timeBase);
}

// The stream's time base comes first, then the codec's, then the caller's default. For the rate,
// the average is preferred to r_frame_rate, and 1 / time base is the last resort: the video
// default of 0.04 gives 25. Either output pointer may be null.
void KSDecoderCodecs::frameRateAndTimeBase(const AVStream* st, const AVCodecContext* ctx, double defaultTimeBase,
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

// Answers an opened context that the caller owns, or null with nothing left allocated.
AVCodecContext* KSDecoderCodecs::openCodec(int index) {
    const AVStream* st = input_.stream(index);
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
    // The decoder needs the unit of the packets' time stamps, which the codec parameters do not
    // carry.
    ctx->pkt_timebase = st->time_base;
    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Local files decode on frame threads for speed; network streams on slice threads,
        // which add no delay and report a broken packet with that packet.
        ctx->thread_count = 0;
        ctx->thread_type = input_.isNetwork() ? FF_THREAD_SLICE : (FF_THREAD_FRAME | FF_THREAD_SLICE);
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

// Answers 0 when the stream is open and 2 when it is not. It takes no lock itself and relies on
// openVideoStreams holding it. Context and frames are obtained before input_ and facts_ change, so
// a failed attempt leaves both as they were and the next stream can be tried.
int KSDecoderCodecs::openVideoStream(int index) {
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
    const AVStream* st = input_.stream(index);
    input_.setVideoStream(index);
    videoCodecCtx = ctx;
    facts_.videoCodecId = ctx->codec_id;
    facts_.videoPixelFormat = ctx->pix_fmt;
    facts_.width = static_cast<unsigned>(std::max(0, ctx->width));
    facts_.height = static_cast<unsigned>(std::max(0, ctx->height));
    double fps = 0.0;
    double timeBase = 0.0;
    frameRateAndTimeBase(st, ctx, 0.04, &fps, &timeBase);
    facts_.fps = fps;
    facts_.videoTimeBase = timeBase;
    log_(ksLogLine("video codec size: %ld:%ld fps: %.3f tb: %f", static_cast<long>(ctx->width),
                    static_cast<long>(ctx->height), fps, timeBase));
    log_(ksLogLine("video start time %f", st->start_time == AV_NOPTS_VALUE ? 0.0 : st->start_time * timeBase));
    log_(ksLogLine("video disposition %d", st->disposition));
    return 0;
}

int KSDecoderCodecs::openAudioStream(int index) {
    std::lock_guard lock(codecsLock_);
    AVCodecContext* ctx = openCodec(index);
    if (!ctx) {
        return 2;
    }
    // Prepared before the stream is selected: a sample format that cannot be converted fails this
    // stream, and openAudioStreams goes on to the next.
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
    input_.setAudioStream(index);
    audioCodecCtx = ctx;
    {
        const std::vector<int> audioStreams = input_.streamsOfType(AVMEDIA_TYPE_AUDIO);
        const auto it = std::find(audioStreams.begin(), audioStreams.end(), index);
        // A position among the audio streams, not a stream index: with audio at indexes 1, 3 and
        // 4, index 3 gives position 1. Closing the stream sets it back to -1.
        facts_.selectedAudioPosition = it == audioStreams.end() ? -1 : static_cast<int>(it - audioStreams.begin());
    }
    facts_.sampleRate = ctx->sample_rate;
    facts_.channelCount = ctx->ch_layout.nb_channels;
    double timeBase = 0.0;
    frameRateAndTimeBase(input_.stream(index), ctx, 0.025, nullptr, &timeBase);
    facts_.audioTimeBase = timeBase;
    log_(ksLogLine("audio codec smr: %.d fmt: %d chn: %d tb: %f", ctx->sample_rate, static_cast<int>(ctx->sample_fmt),
                    ctx->ch_layout.nb_channels, timeBase));
    return 0;
}

int KSDecoderCodecs::openVideoStreams() {
    std::lock_guard lock(codecsLock_);
    // Cleared first, so that no stream stays selected if none of them opens.
    input_.setVideoStream(-1);
    for (int index : input_.streamsOfType(AVMEDIA_TYPE_VIDEO)) {
        const AVStream* st = input_.stream(index);
        // An attached picture is cover art, a single still listed as a video stream. Opening it
        // would leave the real video unplayed.
        if (!st || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            continue;
        }
        if (openVideoStream(index) == 0) {
            return 0;
        }
    }
    return 2;
}

int KSDecoderCodecs::openAudioStreams() {
    std::lock_guard lock(codecsLock_);
    input_.setAudioStream(-1);
    for (int index : input_.streamsOfType(AVMEDIA_TYPE_AUDIO)) {
        if (openAudioStream(index) == 0) {
            return 0;
        }
    }
    return 2;
}

// The live stream, unprobed: the packets up to the first picture are read and decoded here
// (sound as it comes, pictures from the first key frame), so the picture size, format and
// frame rate are known when the open returns, and the first picture waits in the queue.
void KSDecoderCodecs::primeLiveStream(const std::function<bool()>& closing) {
    std::lock_guard lock(codecsLock_);
    constexpr int kMostPrimingPackets = 400;  // a few seconds of a stream without key frames
    const int videoStream = input_.videoStream();
    if (videoStream < 0) {
        return;
    }
    AVPacket* packet = av_packet_alloc();
    // onPicture sets the width, so the loop ends with the first decoded picture. If the open
    // already gave a width, no packet is read here.
    for (int i = 0; packet && i < kMostPrimingPackets && facts_.width == 0 && !closing(); ++i) {
        if (input_.read(packet) < 0) {
            break;  // the read loop meets the failure again and ends the stream
        }
        dispatchPacket(packet, Dispatch::All);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    const AVStream* st = input_.stream(videoStream);
    const bool rateKnown = st && ((st->avg_frame_rate.num && st->avg_frame_rate.den) ||
                                  (st->r_frame_rate.num && st->r_frame_rate.den));
    // Without a rate in the stream, facts_.fps still holds the reciprocal of the time base, so the
    // decoder's own rate replaces it when it has one.
    if (!rateKnown && videoCodecCtx && videoCodecCtx->framerate.num > 0 && videoCodecCtx->framerate.den > 0) {
        facts_.fps = av_q2d(videoCodecCtx->framerate);  // from the parameter sets' timing
    }
    log_(ksLogLine("live stream primed: %ux%u fps: %.3f", facts_.width.load(), facts_.height.load(),
                    facts_.fps.load()));
}

// Can be called again on a closed stream: the FFmpeg free functions set the pointers to null and
// accept null. The destructor depends on this after an earlier close.
void KSDecoderCodecs::closeAudioStream() {
    std::lock_guard lock(codecsLock_);
    input_.setAudioStream(-1);
    audioConverter.reset();
    av_frame_free(&audioFrame);
    avcodec_free_context(&audioCodecCtx);
    facts_.selectedAudioPosition = -1;
    facts_.sampleRate = 0.0;
    facts_.channelCount = 0;
}

// Frames already queued with the decoder's planes hold their own references, so those pictures
// stay valid after the codec is freed here.
void KSDecoderCodecs::closeVideoStream() {
    std::lock_guard lock(codecsLock_);
    input_.setVideoStream(-1);
    pictureConverter.reset();
    av_frame_free(&videoFrame);
    av_frame_free(&receiveFrame);
    avcodec_free_context(&videoCodecCtx);
    facts_.videoCodecId = AV_CODEC_ID_NONE;
    facts_.videoPixelFormat = AV_PIX_FMT_NONE;
    facts_.width = 0;
    facts_.height = 0;
}

// Answers a 4:2:0 frame by one of two ways: sharing the decoder's planes or copying them into the
// frame's own buffer. Null means the picture could not be converted or copied, and it is then left
// out of the queue.
std::shared_ptr<KSVideoFrame> KSDecoderCodecs::paraseYUVFrame(AVFrame* pic) {
    const AVFrame* src = pic;
    if (!isPlanar420Format(pic->format)) {
        // Frames are YUV unless RGB was chosen: other layouts are converted to 4:2:0 first.
        src = pictureConverter.toYUV420(*pic);
        if (!src) {
            return nullptr;
        }
    }
    auto frame = frames_.takeRecycled<KSVideoFrameYUV>();
    const std::uint8_t* planes[3] = {src->data[0], src->data[1], src->data[2]};
    const int linesizes[3] = {src->linesize[0], src->linesize[1], src->linesize[2]};
    // Sharing is ruled out for a converted picture, which belongs to the converter, and for an
    // interlaced one, whose rows are rewritten below while the decoder may still use the original
    // as a reference. With six frames queued the picture is copied too.
    if (src == pic && !pic->interlaced_frame && frames_.count() < kMostHeldFrames) {
        // The decoder's own planes go on uncopied; the frame holds a reference to them. A
        // long queue is packed instead: each held picture keeps a decoder buffer from being
        // reused, and the decoder would allocate (and clear) new ones.
        std::shared_ptr<AVFrame> owner(av_frame_clone(pic), [](AVFrame* f) { av_frame_free(&f); });
        // If the planes cannot be taken as they are, the code falls through to the copy.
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
        // The copy is packed, so the stride equals the width and w is passed for both. The two
        // chroma planes follow with their own sizes.
        KSPictureConverter::interpolateOddRows(base, w, w, h);
        const std::int64_t cw = KSVideoFrameYUV::chromaWidth(w), ch = KSVideoFrameYUV::chromaHeight(h);
        KSPictureConverter::interpolateOddRows(base + KSVideoFrameYUV::cbOffset(w, h), cw, cw, ch);
        KSPictureConverter::interpolateOddRows(base + KSVideoFrameYUV::crOffset(w, h), cw, cw, ch);
    }
    return frame;
}

std::shared_ptr<KSVideoFrame> KSDecoderCodecs::paraseRGBFrame(AVFrame* pic) {
    auto frame = pictureConverter.toRGB(*pic, frames_.takeRecycled<KSVideoFrameRGB>());
    if (!frame) {
        log_("RGB转换出问题了");
    }
    return frame;
}

// Builds the queue's frame from a decoded picture. Size, position and duration come from the
// decoder's picture, even if the pixels went through a conversion.
std::shared_ptr<KSVideoFrame> KSDecoderCodecs::handleVideoFrame(AVFrame* pic) {
    if (!pic->data[0]) {
        return nullptr;
    }
    auto frame = facts_.videoFrameFormat == 0 ? paraseYUVFrame(pic) : paraseRGBFrame(pic);
    if (!frame) {
        return nullptr;
    }
    frame->setWidth(pic->width);
    frame->setHeight(pic->height);
    frame->setPosition(positionOf(pic->best_effort_timestamp, facts_.videoTimeBase, nextVideoPosition));
    const double timeBase = facts_.videoTimeBase;
    const double fps = facts_.fps;
    // The packet's duration is used when there is one: 3,600 ticks of 1/90,000 s are 0.04 s.
    // Otherwise a frame lasts 1 / fps, and 0 if the rate is unknown too.
    double d = pic->pkt_duration > 0 ? pic->pkt_duration * timeBase : (fps > 0 ? 1.0 / fps : 0.0);
    d += pic->repeat_pict * timeBase * 0.5;
    frame->setDuration(d);
    // Kept for the next picture, which is placed here if it has no time stamp.
    nextVideoPosition = frame->position() + d;
    return frame;
}

std::shared_ptr<KSAudioFrame> KSDecoderCodecs::handleAudioFrame(AVFrame* f) {
    if (!f->data[0] || f->nb_samples <= 0) {
        return nullptr;
    }
    // Values missing from the frame are taken from those found when the stream was opened; if they
    // are missing there as well, the frame is dropped.
    const int c = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : facts_.channelCount.load();
    const int rate = f->sample_rate > 0 ? f->sample_rate : static_cast<int>(facts_.sampleRate);
    if (c <= 0 || rate <= 0) {
        return nullptr;
    }
    const std::uint8_t* samples;
    int n;
    if (!audioConverter.convert(*f, c, rate, &samples, &n)) {
        log_("fuck,音频数据格式不对，快去看看");
        return nullptr;
    }
    auto frame = std::make_shared<KSAudioFrame>();
    // Two bytes per sample and channel: 1024 samples in stereo are 4096 bytes.
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(c) * 2;
    frame->setPosition(positionOf(f->best_effort_timestamp, facts_.audioTimeBase, nextAudioPosition));
    double d = f->pkt_duration * facts_.audioTimeBase;
    if (d <= 0) {
        // The length of the sound itself gives the duration: 4096 bytes in stereo at 44,100 Hz are
        // 4096 / 176,400, about 0.023 s.
        d = static_cast<double>(bytes) / (c * 2.0 * rate);
    }
    frame->setDuration(d);
    // The frame gets its own bytes, because the converter's samples last only until its next call.
    frame->setSamples(platform::Data(samples, samples + bytes));
    nextAudioPosition = frame->position() + d;
    return frame;
}

// Brings the codec's parameter sets into start-code form. It works on a clone and leaves the
// packet as it was for decodeVideo. While isParaseSPSPPS stays false, the next key packet
// dispatched with Dispatch::All tries again.
void KSDecoderCodecs::paraseSPSPPS(AVPacket* packet) {
    std::lock_guard lock(codecsLock_);
    const AVStream* st = input_.stream(input_.videoStream());
    if (!videoCodecCtx || !packet || !st) {
        return;
    }
    static constexpr std::uint8_t kStart[4] = {0, 0, 0, 1};
    // A packet that already begins with a start code needs no conversion. The work then counts as
    // done only if the extradata has that form as well.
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
        // Sending hands the clone's contents over to the filter. The converted packet is thrown
        // away, since only the filter's extradata is wanted.
        converted = in && out && av_bsf_send_packet(bsf, in) >= 0 && av_bsf_receive_packet(bsf, out) >= 0;
        av_packet_free(&in);
        av_packet_free(&out);
    }
    // The converted parameter sets replace the codec's, in start-code form, for the recorder.
    if (converted && bsf->par_out->extradata_size > 0) {
        // FFmpeg requires zeroed padding after extradata because its bit readers may read past the
        // end. The context owns the block and frees it later, so it has to come from FFmpeg's
        // allocator.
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

// Takes the picture out of pic, which is left empty for the next receive. Drained pictures come
// through here too.
void KSDecoderCodecs::onPicture(AVFrame* pic) {
    av_frame_unref(videoFrame);
    av_frame_move_ref(videoFrame, pic);
    // Written for each picture, as a stream may change its size or format while it plays.
    facts_.width = static_cast<unsigned>(videoFrame->width);
    facts_.height = static_cast<unsigned>(videoFrame->height);
    facts_.videoPixelFormat = videoFrame->format;
    // Only a decoded key picture lifts the block on other packets; a key packet that was merely
    // accepted does not.
    if (videoFrame->key_frame) {
        isKeyFrameError = false;
        serialDecoderErrorCounts = 0;
    }
    auto frame = handleVideoFrame(videoFrame);
    if (!frame) {
        return;
    }
    clock_.startIfStopped(frame->position());
    frames_.push(std::move(frame));
}

// Drops packets that cannot give a usable picture, decodes the rest and keeps count of failed key
// packets. A failed packet that is not a key packet is passed over without being counted.
void KSDecoderCodecs::decodeVideo(AVPacket* packet) {
    std::lock_guard lock(codecsLock_);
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
        // One packet may yield no picture or several, so the decoder is read until it asks for
        // more input.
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
            log_("连续IFrame解码错误，将强行停止播放");
            keyFramesFailing_();
        }
    }
}

// A packet that fails is logged and skipped. Unlike key pictures, broken sound is not counted and
// does not stop playback.
void KSDecoderCodecs::decodeAudio(AVPacket* packet) {
    std::lock_guard lock(codecsLock_);
    if (!audioCodecCtx || !packet || packet->size <= 0) {
        return;
    }
    int r = avcodec_send_packet(audioCodecCtx, packet);
    if (r < 0 && r != AVERROR(EAGAIN)) {
        log_("decode audio error, skip packet");
        return;
    }
    for (;;) {
        r = avcodec_receive_frame(audioCodecCtx, audioFrame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return;
        }
        if (r < 0) {
            log_("decode audio error, skip packet");
            return;
        }
        if (auto frame = handleAudioFrame(audioFrame)) {
            frames_.push(std::move(frame));
        }
    }
}

// Dispatch::All decodes both streams and looks for parameter sets; with another value only video
// is decoded. Packets of other streams are ignored, and a stream set to -1 matches no packet.
void KSDecoderCodecs::dispatchPacket(AVPacket* packet, Dispatch what) {
    std::lock_guard lock(codecsLock_);
    if (packet->stream_index == input_.videoStream()) {
        if (what == Dispatch::All && isKeyPacket(packet) && !isParaseSPSPPS) {
            // Done before decoding, so the converted parameter sets are in place when this key
            // packet goes to the decoder.
            paraseSPSPPS(packet);
        }
        decodeVideo(packet);
    } else if (what == Dispatch::All && packet->stream_index == input_.audioStream()) {
        decodeAudio(packet);
    }
}

// At the end of the input the decoders give up the pictures and sound they still hold
// (a decoder on frame threads keeps a few pictures back).
void KSDecoderCodecs::drainDecoders() {
    std::lock_guard lock(codecsLock_);
    // A null packet puts the decoder into draining, after which it takes no more packets until it
    // is flushed, as a successful seek does.
    if (videoCodecCtx && avcodec_send_packet(videoCodecCtx, nullptr) >= 0) {
        while (avcodec_receive_frame(videoCodecCtx, receiveFrame) >= 0) {
            onPicture(receiveFrame);
        }
    }
    if (audioCodecCtx && avcodec_send_packet(audioCodecCtx, nullptr) >= 0) {
        while (avcodec_receive_frame(audioCodecCtx, audioFrame) >= 0) {
            if (auto frame = handleAudioFrame(audioFrame)) {
                frames_.push(std::move(frame));
            }
        }
    }
}
