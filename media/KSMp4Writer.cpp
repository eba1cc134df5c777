#include "media/KSMp4Writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/KSMediaPacket.h"
#include "platform/Locale.h"

namespace {

// Reads the few fields of a sequence parameter set that the sample entry repeats.
class BitReader {
public:
    // `nal` is the SPS without start code; emulation-prevention bytes are taken out first.
    BitReader(const std::uint8_t* nal, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (i >= 2 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) continue;
            rbsp_.push_back(nal[i]);
        }
    }
    bool bit(unsigned& out) {
        if (pos_ >= rbsp_.size() * 8) return false;
        out = (rbsp_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
        ++pos_;
        return true;
    }
    void skip(std::size_t bits) { pos_ += bits; }
    // An unsigned exp-Golomb number.
    bool ue(unsigned& out) {
        int zeros = 0;
        unsigned b = 0;
        while (true) {
            if (!bit(b)) return false;
            if (b) break;
            if (++zeros > 31) return false;
        }
        unsigned value = 0;
        for (int i = 0; i < zeros; ++i) {
            if (!bit(b)) return false;
            value = (value << 1) | b;
        }
        out = (1u << zeros) - 1 + value;
        return true;
    }

private:
    std::vector<std::uint8_t> rbsp_;
    std::size_t pos_ = 0;
};

// Profiles whose sequence parameter set carries the chroma format and bit depths.
bool hasChromaFields(unsigned profile) {
    switch (profile) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
        case 138: case 139: case 134: case 135:
            return true;
        default:
            return false;
    }
}

void putBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t getBE32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Offset of the next 00 00 01 at or after `from`, or `size`.
std::size_t findStartCode(const std::uint8_t* p, std::size_t from, std::size_t size) {
    for (std::size_t i = from; i + 3 <= size; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
    }
    return size;
}

bool startsWithStartCode(const platform::Data& d) {
    return (d.size() >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) ||
           (d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1);
}

// Whether the data is a whole sequence of units each behind a 4-byte length.
bool isLengthPrefixed(const platform::Data& d) {
    std::size_t at = 0;
    while (at < d.size()) {
        if (d.size() - at < 4) return false;
        const std::uint32_t n = getBE32(d.data() + at);
        at += 4;
        if (n == 0 || n > d.size() - at) return false;
        at += n;
    }
    return !d.empty();
}

// "yyyy-MM-ddTHH:mm:ssZ": the local wall-clock time written as if it were GMT, as the
// recorder has always dated its files.
std::string creationTimeText() {
    platform::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX");
    return formatter.format(platform::WallClock::now());
}

}  // namespace

struct KSMp4Writer::Impl {
    MediaInfo_t mediaInfo;
    AVFormatContext* mp4FileHandle = nullptr;
    bool isWriteIFrame = false;
    int videoID = -1;  // stream indices in the muxer; -1 for none
    int audioID = -1;
    std::uint32_t sampleDuration = 0;
    std::int64_t videoSamples = 0;
    std::int64_t audioSamples = 0;
    std::string path;

    void discard() {
        if (mp4FileHandle) {
            avio_closep(&mp4FileHandle->pb);
            avformat_free_context(mp4FileHandle);
            mp4FileHandle = nullptr;
        }
        videoID = audioID = -1;
    }

    bool write(int stream, const std::uint8_t* bytes, std::size_t size, std::int64_t ticks, std::int64_t duration,
               AVRational tickBase, bool key) {
        AVPacket* pkt = av_packet_alloc();
        if (!pkt) return false;
        if (av_new_packet(pkt, static_cast<int>(size)) < 0) {
            av_packet_free(&pkt);
            return false;
        }
        std::memcpy(pkt->data, bytes, size);
        const AVRational base = mp4FileHandle->streams[stream]->time_base;
        pkt->stream_index = stream;
        pkt->pts = pkt->dts = av_rescale_q(ticks, tickBase, base);
        pkt->duration = av_rescale_q(duration, tickBase, base);
        pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
        const int result = av_interleaved_write_frame(mp4FileHandle, pkt);
        av_packet_free(&pkt);
        return result >= 0;
    }
};

KSMp4Writer::KSMp4Writer() : d_(std::make_unique<Impl>()) {}

KSMp4Writer::~KSMp4Writer() { closeMP4File(); }

bool KSMp4Writer::isOpen() const { return d_->mp4FileHandle != nullptr; }

bool KSMp4Writer::hasAudioTrack() const { return d_->audioID >= 0; }

std::uint32_t KSMp4Writer::videoSampleDuration(float fps) {
    return static_cast<std::uint32_t>(static_cast<float>(kTimeScale) / fps);
}

platform::Data KSMp4Writer::avcConfiguration(const MediaInfo_t& info) {
    const auto spsLen = static_cast<std::size_t>(info.spsLen);
    const auto ppsLen = static_cast<std::size_t>(info.ppsLen);
    // Reserved first and filled by push_back: gcc 12 warns falsely (-Warray-bounds) on an insert
    // after an eight-byte initializer list.
    platform::Data c;
    c.reserve(8 + spsLen + 3 + ppsLen + 4);
    for (std::uint8_t b : {std::uint8_t{1}, info.szSps[1], info.szSps[2], info.szSps[3],
                           std::uint8_t{0xFF},  // 4-byte NAL lengths
                           std::uint8_t{0xE1},  // one sequence parameter set
                           static_cast<std::uint8_t>(spsLen >> 8), static_cast<std::uint8_t>(spsLen)})
        c.push_back(b);
    c.insert(c.end(), info.szSps, info.szSps + spsLen);
    c.push_back(1);  // one picture parameter set
    c.push_back(static_cast<std::uint8_t>(ppsLen >> 8));
    c.push_back(static_cast<std::uint8_t>(ppsLen));
    c.insert(c.end(), info.szPps, info.szPps + ppsLen);
    if (hasChromaFields(info.szSps[1])) {
        // High profiles repeat the chroma format and bit depths of the SPS.
        BitReader r(info.szSps + 4, spsLen - 4);
        unsigned id = 0, chroma = 1, lumaDepth = 0, chromaDepth = 0, separate = 0;
        if (r.ue(id) && r.ue(chroma) && (chroma != 3 || r.bit(separate)) && r.ue(lumaDepth) && r.ue(chromaDepth) &&
            chroma <= 3 && lumaDepth <= 7 && chromaDepth <= 7) {
            c.push_back(static_cast<std::uint8_t>(0xFC | chroma));
            c.push_back(static_cast<std::uint8_t>(0xF8 | lumaDepth));
            c.push_back(static_cast<std::uint8_t>(0xF8 | chromaDepth));
            c.push_back(0);  // no SPS extensions
        }
    }
    return c;
}

namespace {

// Whether the writer can make a file of these facts: a picture with a rate and a size, whole
// parameter sets, a sound configuration that fits its field and a path.
bool mp4InfoIsUsable(const MediaInfo_t& info) {
    if (!info.videoValid) return false;
    // A frame rate of 0 would make the sample duration infinite.
    if (!(info.fps > 0) || !std::isfinite(info.fps) || KSMp4Writer::videoSampleDuration(info.fps) == 0) return false;
    if (info.width <= 0 || info.height <= 0 || info.width > 0xFFFF || info.height > 0xFFFF) return false;
    // The parameter sets must fit their fields; the SPS must hold at least profile and level.
    constexpr auto kSetCapacity = static_cast<std::int32_t>(MediaInfo_t::kParameterSetCapacity);
    if (info.spsLen < 4 || info.spsLen > kSetCapacity || info.ppsLen < 1 || info.ppsLen > kSetCapacity) return false;
    if (info.aacInfoLen < 0 || info.aacInfoLen > static_cast<std::int32_t>(MediaInfo_t::kAacInfoCapacity)) return false;
    const std::size_t pathLength = strnlen(info.szFilePath, sizeof info.szFilePath);
    return pathLength != 0 && pathLength != sizeof info.szFilePath;
}

// The H.264 track with its sample entry; its index, or -1.
int addMp4VideoStream(AVFormatContext* oc, const MediaInfo_t& info) {
    AVStream* video = avformat_new_stream(oc, nullptr);
    if (!video) return -1;
    video->time_base = AVRational{1, KSMp4Writer::kTimeScale};
    AVCodecParameters* vp = video->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = AV_CODEC_ID_H264;
    vp->width = info.width;
    vp->height = info.height;
    const platform::Data avcC = KSMp4Writer::avcConfiguration(info);
    vp->extradata = static_cast<std::uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!vp->extradata) return -1;
    std::memcpy(vp->extradata, avcC.data(), avcC.size());
    vp->extradata_size = static_cast<int>(avcC.size());
    video->avg_frame_rate = av_d2q(info.fps, 100000);
    return video->index;
}

// The AAC track with its decoder configuration; its index, or -1.
int addMp4AudioStream(AVFormatContext* oc, const MediaInfo_t& info) {
    AVStream* sound = avformat_new_stream(oc, nullptr);
    if (!sound) return -1;
    sound->time_base = AVRational{1, info.samples};
    AVCodecParameters* ap = sound->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = AV_CODEC_ID_AAC;
    ap->sample_rate = info.samples;
    av_channel_layout_default(&ap->ch_layout, info.channels);
    ap->frame_size = KSMp4Writer::kAudioFrameSamples;
    ap->extradata = static_cast<std::uint8_t*>(av_mallocz(info.aacInfoLen + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ap->extradata) return -1;
    std::memcpy(ap->extradata, info.szAacInfo, static_cast<std::size_t>(info.aacInfoLen));
    ap->extradata_size = info.aacInfoLen;
    return sound->index;
}

// The creation time and the headers' time scales and profile levels, then the header.
bool writeMp4Header(AVFormatContext* oc, bool audio) {
    av_dict_set(&oc->metadata, "creation_time", creationTimeText().c_str(), 0);
    AVDictionary* options = nullptr;
    // Movie and video track both count 90,000 ticks a second; the muxer writes the durations
    // of the movie header, track headers and edit lists in it.
    av_dict_set_int(&options, "movie_timescale", KSMp4Writer::kTimeScale, 0);
    av_dict_set_int(&options, "video_track_timescale", KSMp4Writer::kTimeScale, 0);
    // The initial object descriptor with the profile levels of the tracks.
    av_dict_set_int(&options, "skip_iods", 0, 0);
    av_dict_set_int(&options, "iods_video_profile", 15, 0);
    if (audio) av_dict_set_int(&options, "iods_audio_profile", 2, 0);
    const int header = avformat_write_header(oc, &options);
    av_dict_free(&options);
    return header >= 0;
}

}  // namespace

bool KSMp4Writer::createMP4FileWithMediaInfo(const MediaInfo_t& info) {
    closeMP4File();
    if (!mp4InfoIsUsable(info)) return false;
    d_->mediaInfo = info;
    d_->path.assign(info.szFilePath, strnlen(info.szFilePath, sizeof info.szFilePath));
    d_->sampleDuration = videoSampleDuration(info.fps);
    d_->videoSamples = 0;
    d_->audioSamples = 0;
    d_->isWriteIFrame = false;

    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mp4", d_->path.c_str()) < 0 || !oc) return false;
    d_->mp4FileHandle = oc;
    auto fail = [&] {
        d_->discard();
        std::remove(d_->path.c_str());
        return false;
    };
    if (avio_open(&oc->pb, d_->path.c_str(), AVIO_FLAG_WRITE) < 0) {
        d_->discard();
        return false;
    }
    d_->videoID = addMp4VideoStream(oc, info);
    if (d_->videoID < 0) return fail();
    const bool audio = info.audioValid && info.aacInfoLen > 0 && info.samples > 0 && info.channels > 0 &&
                       info.channels <= 8;
    if (audio) {
        d_->audioID = addMp4AudioStream(oc, info);
        if (d_->audioID < 0) return fail();
    }
    if (!writeMp4Header(oc, audio)) return fail();
    return true;
}

bool KSMp4Writer::dealH264Header(platform::Data& data) {
    if (startsWithStartCode(data)) {
        platform::Data out;
        out.reserve(data.size() + 16);
        const std::uint8_t* p = data.data();
        const std::size_t size = data.size();
        std::size_t start = findStartCode(p, 0, size);
        while (start < size) {
            const std::size_t unit = start + 3;
            std::size_t next = findStartCode(p, unit, size);
            std::size_t end = next;
            // Zero bytes before the next start code belong to it (or trail the stream).
            while (end > unit && p[end - 1] == 0) --end;
            if (end > unit) {
                const std::size_t at = out.size();
                out.resize(at + 4);
                putBE32(out.data() + at, static_cast<std::uint32_t>(end - unit));
                out.insert(out.end(), p + unit, p + end);
            }
            start = next;
        }
        if (out.empty()) return false;
        data = std::move(out);
        return true;
    }
    return isLengthPrefixed(data);
}

bool KSMp4Writer::writeFrame(const KSMediaPacket& packet) {
    Impl& d = *d_;
    if (!d.mp4FileHandle || packet.data().size() < 4) return false;
    switch (packet.type()) {
        case KSMediaPacket::kTypeH264KeyFrame:
        case KSMediaPacket::kTypeH264Frame:
        case KSMediaPacket::kTypeH264Frame2: {
            const bool key = packet.type() == KSMediaPacket::kTypeH264KeyFrame;
            if (!key && !d.isWriteIFrame) return false;
            platform::Data sample = packet.data();
            if (!dealH264Header(sample)) return false;
            const std::int64_t ticks = d.videoSamples * d.sampleDuration;
            const bool ok = d.write(d.videoID, sample.data(), sample.size(), ticks, d.sampleDuration,
                                    AVRational{1, kTimeScale}, key);
            if (ok) ++d.videoSamples;
            if (key) d.isWriteIFrame = ok;
            return ok;
        }
        case KSMediaPacket::kTypeAAC: {
            if (!d.isWriteIFrame || d.audioID < 0) return false;
            const auto& bytes = packet.data();
            const std::int64_t ticks = d.audioSamples * kAudioFrameSamples;
            const bool ok = d.write(d.audioID, bytes.data(), bytes.size(), ticks, kAudioFrameSamples,
                                    AVRational{1, d.mediaInfo.samples}, true);
            if (ok) ++d.audioSamples;
            return ok;
        }
        default:
            return false;
    }
}

std::optional<std::string> KSMp4Writer::closeMP4File() {
    d_->isWriteIFrame = false;
    if (!d_->mp4FileHandle) return std::nullopt;
    av_write_trailer(d_->mp4FileHandle);
    d_->discard();
    return d_->path;
}
