#include "media/KSH264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

#include "media/KSMediaPacket.h"
#include "media/KSVideoFrameYUV.h"
#include "media/MediaInfo_t.h"

struct KSH264Encoder::Impl {
    AVCodecContext* videoContext = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t nextPts = 0;
};

std::unique_ptr<KSH264Encoder> KSH264Encoder::initWithWidth(int width, int height, float fps) {
    std::unique_ptr<KSH264Encoder> encoder(new KSH264Encoder(width, height, fps));
    if (!encoder->setup()) return nullptr;
    return encoder;
}

KSH264Encoder::KSH264Encoder(int width, int height, float fps)
    : d_(std::make_unique<Impl>()), width_(width), height_(height), fps_(fps) {}

KSH264Encoder::~KSH264Encoder() { close(); }

bool KSH264Encoder::setup() {
    close();
    // A frame rate of 0 would give a time base with a zero denominator.
    const int rateMilli = static_cast<int>(fps_ * 1000);
    if (width_ <= 0 || height_ <= 0 || !(fps_ > 0) || rateMilli <= 0) return false;
    // 4:2:0 pictures have even sizes; x264 refuses others only after it has set itself up.
    if (width_ % 2 != 0 || height_ % 2 != 0) return false;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return false;
    d_->videoContext = c;
    c->bit_rate = kBitRate;
    c->keyint_min = kMinKeyFrameInterval;
    c->gop_size = groupOfPictures(fps_);
    c->max_b_frames = 0;
    c->width = width_;
    c->height = height_;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1000, rateMilli};
    c->framerate = AVRational{rateMilli, 1000};
    // The parameter sets go into the extra data (and from there into the recording's
    // description) rather than before every key frame.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // One packet per picture: no look-ahead, no frames held back.
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        close();
        return false;
    }
    d_->frame = av_frame_alloc();
    d_->packet = av_packet_alloc();
    if (!d_->frame || !d_->packet) {
        close();
        return false;
    }
    d_->nextPts = 0;
    return true;
}

void KSH264Encoder::close() {
    avcodec_free_context(&d_->videoContext);
    av_frame_free(&d_->frame);
    av_packet_free(&d_->packet);
}

bool KSH264Encoder::isOpen() const { return d_->videoContext != nullptr; }

void KSH264Encoder::getSPSPPS(MediaInfo_t* info) const {
    if (!info || !d_->videoContext) return;
    info->fillParameterSets(d_->videoContext->extradata,
                            static_cast<std::size_t>(std::max(d_->videoContext->extradata_size, 0)));
}

std::size_t KSH264Encoder::parameterSetPrefixLength(bool key, const std::uint8_t* packet, std::size_t packetSize,
                                                   const std::uint8_t* extra, std::size_t extraSize) {
    // Leave the parameter sets out only where the packet really begins with them.
    if (!key || !packet || !extra || extraSize == 0 || packetSize < extraSize) return 0;
    return std::memcmp(packet, extra, extraSize) == 0 ? extraSize : 0;
}

std::shared_ptr<KSMediaPacket> KSH264Encoder::encodeWithData(const std::uint8_t* bytes, std::size_t length) {
    AVCodecContext* c = d_->videoContext;
    if (!c || !bytes) return nullptr;
    if (length != static_cast<std::size_t>(KSVideoFrameYUV::packedLength(width_, height_))) return nullptr;
    AVFrame* frame = d_->frame;
    // The frame only points at the caller's picture; sending it makes the library's own copy.
    if (av_image_fill_arrays(frame->data, frame->linesize, bytes, AV_PIX_FMT_YUV420P, width_, height_, 1) < 0) {
        return nullptr;
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    // Counted time stamps keep x264 from warning about pictures without any.
    frame->pts = d_->nextPts++;
    const int sent = avcodec_send_frame(c, frame);
    std::memset(frame->data, 0, sizeof frame->data);
    if (sent < 0) return nullptr;
    AVPacket* packet = d_->packet;
    if (avcodec_receive_packet(c, packet) < 0) return nullptr;  // nothing out yet, or an error

    auto result = std::make_shared<KSMediaPacket>();
    const bool key = packet->flags == AV_PKT_FLAG_KEY;
    result->setType(key ? KSMediaPacket::kTypeH264KeyFrame : KSMediaPacket::kTypeH264Frame);
    const std::size_t skip = parameterSetPrefixLength(key, packet->data, static_cast<std::size_t>(packet->size),
                                                      c->extradata,
                                                      static_cast<std::size_t>(std::max(c->extradata_size, 0)));
    result->setData(platform::Data(packet->data + skip, packet->data + packet->size));
    av_packet_unref(packet);
    return result;
}
