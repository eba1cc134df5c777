#include "media/KSDecoderInput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/KSByteSource.h"
#include "media/KSDecoderModule.h"

#include "platform/Strings.h"
#include "platform/net/NetworkMap.h"

namespace {

constexpr int kSourceBufferBytes = 64 * 1024;
constexpr std::chrono::milliseconds kSourceWaitSlice{100};

std::string openFailure(int code) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "打来播放流失败，原因: %d", code);
    return buf;
}

}  // namespace

KSDecoderInput::KSDecoderInput(Log log, Blocked blocked) : log_(std::move(log)), blocked_(std::move(blocked)) {}

KSDecoderInput::~KSDecoderInput() { close(); }

int KSDecoderInput::interruptCallback(void* opaque) {
    auto* self = static_cast<KSDecoderInput*>(opaque);
    if (!self) {
        return 0;
    }
    const bool giveUp = self->blocked_ && self->blocked_();
    return self->aborted_ || giveUp ? 1 : 0;  // aborted: closing, no read is worth waiting for
}

void KSDecoderInput::setByteSource(std::shared_ptr<KSByteSource> source, Blocked waiting) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
    sourceWaiting_ = std::move(waiting);
}

int KSDecoderInput::readSource(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<KSDecoderInput*>(opaque);
    for (;;) {
        const int n = self->source_->read(buffer, size, kSourceWaitSlice);
        if (n > 0) {
            if (self->listsAsRead_) {
                self->keepRecent(buffer, n);
            }
            self->sourcePosition_ += n;
            return n;
        }
        if (n == KSByteSource::kEnd) {
            return AVERROR_EOF;
        }
        if (n < 0) {
            if (n == KSByteSource::kFailed) {
                // Past the media data (a look for more of a file whose length its server
                // overstated) a failure loses nothing that plays.
                self->failedAt_ = self->sourcePosition_;
                self->sourceFailed_ = self->sourceFailed_ || self->sourcePosition_ < self->mediaEnd_;
                self->log_("读取网络视频失败: " + self->source_->failure());
            }
            return n == KSByteSource::kFailed ? AVERROR(EIO) : AVERROR_EXIT;
        }
        if (self->aborted_ || (self->sourceWaiting_ && self->sourceWaiting_())) {
            return AVERROR_EXIT;
        }
    }
}

std::int64_t KSDecoderInput::seekSource(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<KSDecoderInput*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const std::int64_t size = self->source_->size();
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    std::int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target = self->sourcePosition_ + offset;
            break;
        case SEEK_END: {
            const std::int64_t size = self->source_->size();
            if (size < 0) {
                return AVERROR(ENOSYS);
            }
            target = size + offset;
            break;
        }
        default:
            return AVERROR(EINVAL);
    }
    if (!self->source_->seek(target)) {
        return AVERROR(EINVAL);
    }
    self->sourcePosition_ = target;
    return target;
}

void KSDecoderInput::noteMediaEnd() {
    // An MP4's index, read at the open, points at every sample when it is whole: each track's
    // entries are as many as its sample table counts. One of fragments lists its samples in each
    // fragment's own box, read as far as the bytes went: no end is known there.
    if (!source_ || !format_->iformat || !format_->iformat->name || std::strncmp(format_->iformat->name, "mov", 3) != 0) {
        return;
    }
    std::int64_t end = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        AVStream* st = format_->streams[i];
        const bool media =
            st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO || st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (media && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            (st->nb_frames <= 0 || avformat_index_get_entries_count(st) != st->nb_frames)) {
            return;
        }
        for (int k = 0, n = avformat_index_get_entries_count(st); k < n; ++k) {
            const AVIndexEntry* e = avformat_index_get_entry(st, k);
            end = std::max(end, e->pos + e->size);
        }
    }
    if (end > 0) {
        mediaEnd_ = end;
        // What the open's looks past the media data met is nothing playing needs.
        if (sourceFailed_ && failedAt_ >= mediaEnd_) {
            sourceFailed_ = false;
        }
    }
}

void KSDecoderInput::keepRecent(const std::uint8_t* bytes, int size) {
    if (recentFrom_ + std::int64_t(recent_.size()) != sourcePosition_) {
        recent_.clear();
        recentFrom_ = sourcePosition_;
    }
    recent_.insert(recent_.end(), bytes, bytes + size);
    if (recent_.size() > 2 * kRecentBytes) {
        const std::size_t drop = recent_.size() - kRecentBytes;
        recent_.erase(recent_.begin(), recent_.begin() + std::ptrdiff_t(drop));
        recentFrom_ += std::int64_t(drop);
    }
}

bool KSDecoderInput::mediaEndedAt(std::int64_t offset) const {
    // The boxes that may follow a file's last fragment are passed over; its index of fragments
    // ends the file. Bytes that are no box of such a file (filler a server sends after it) end
    // the media before them; another fragment, or bytes never read, are a loss.
    static constexpr const char* kPassedOver[] = {"free", "skip", "sidx", "ssix", "styp",
                                                  "emsg", "prft", "udta", "meta"};
    const std::int64_t end = recentFrom_ + std::int64_t(recent_.size());
    while (offset >= recentFrom_ && offset + 8 <= end) {
        const std::uint8_t* box = recent_.data() + (offset - recentFrom_);
        const std::int64_t size = std::int64_t(box[0]) << 24 | box[1] << 16 | box[2] << 8 | box[3];
        const std::string type(reinterpret_cast<const char*>(box) + 4, 4);
        if (type == "mfra") {
            return true;
        }
        if (type == "moof" || type == "mdat") {
            return false;
        }
        if (std::find(std::begin(kPassedOver), std::end(kPassedOver), type) == std::end(kPassedOver)) {
            return true;
        }
        if (size < 8) {
            return false;  // a box to the file's end, or of a 64-bit size: not read here
        }
        offset += size;
    }
    return false;
}

void KSDecoderInput::forgetSourceFailure() {
    // A failed read of the byte source stays in the library's I/O as its error, which it would
    // answer later for any read that finds nothing: from here reading starts afresh.
    sourceFailed_ = false;
    failedAt_ = -1;
    if (sourceContext_) {
        sourceContext_->error = 0;
    }
}

void KSDecoderInput::freeSourceContext() {
    if (sourceContext_) {
        av_freep(&sourceContext_->buffer);
        avio_context_free(&sourceContext_);
    }
}

const AVInputFormat* KSDecoderInput::readInOrder(AVFormatContext* ctx, const std::string& target) {
    // The library would probe the format itself, as here; the probe's bytes stay in the I/O.
    const AVInputFormat* format = nullptr;
    if (av_probe_input_buffer2(sourceContext_, &format, target.c_str(), ctx, 0, ctx->format_probesize) < 0 || !format) {
        return nullptr;
    }
    // An MP4's open walks every top-level box to the file's end, passing over each one's data:
    // where far bytes lie out of reach, the walk stops there unheard of, and the fragments past
    // it (each a box of samples of its own) would never be listed. Told not to, it reads the
    // boxes in order as playing reaches them. Other files keep the library's ways.
    if (format->name && std::strncmp(format->name, "mov", 3) == 0 && source_->farBytesMayBeOutOfReach() &&
        announcesFragments()) {
        ctx->flags |= AVFMT_FLAG_IGNIDX;
        inOrder_ = true;
    }
    return format;
}

bool KSDecoderInput::announcesFragments() {
    // The index ("moov") comes before any media data in a file of fragments, and holds the box
    // that announces them ("mvex").
    AVIOContext* io = sourceContext_;
    bool found = false;
    std::int64_t at = 0;
    for (int box = 0; box < 16 && avio_seek(io, at, SEEK_SET) == at; ++box) {
        const std::int64_t size = avio_rb32(io);
        const std::uint32_t type = avio_rl32(io);
        if (avio_feof(io) || size < 8 || type == MKTAG('m', 'd', 'a', 't') || type == MKTAG('m', 'o', 'o', 'f')) {
            break;
        }
        if (type == MKTAG('m', 'o', 'o', 'v')) {
            for (std::int64_t child = at + 8;
                 !found && child + 8 <= at + size && avio_seek(io, child, SEEK_SET) == child;) {
                const std::int64_t childSize = avio_rb32(io);
                found = avio_rl32(io) == MKTAG('m', 'v', 'e', 'x');
                if (avio_feof(io) || childSize < 8) {
                    break;
                }
                child += childSize;
            }
            break;
        }
        at += size;
    }
    avio_seek(io, 0, SEEK_SET);
    forgetSourceFailure();  // nothing read here plays: the open reads it again
    return found;
}

void KSDecoderInput::noteOpenedInOrder() {
    if (!inOrder_) {
        return;
    }
    // What the open looked at past the source's reach is nothing that plays yet: a loss is known
    // where reading in order meets it.
    forgetSourceFailure();
    listsAsRead_ = mediaEnd_ == std::numeric_limits<std::int64_t>::max();
    sourceLength_ = source_->size();
}

KSDecoderInput::Listed KSDecoderInput::listed() const {
    Listed out;
    const double start = format_->start_time == AV_NOPTS_VALUE ? 0.0 : format_->start_time / double(AV_TIME_BASE);
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        AVStream* st = format_->streams[i];
        const int n = avformat_index_get_entries_count(st);
        const bool media =
            st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO || st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (!media || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) || n == 0) {
            continue;
        }
        // Fragments follow one another: each stream's last entry lies farthest, its first nearest.
        const AVIndexEntry* first = avformat_index_get_entry(st, 0);
        const AVIndexEntry* last = avformat_index_get_entry(st, n - 1);
        out.firstByte = out.firstByte < 0 ? first->pos : std::min(out.firstByte, first->pos);
        out.endByte = std::max(out.endByte, last->pos + last->size);
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            const std::int64_t from = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
            out.seconds = std::max(out.seconds, (from + st->duration) * av_q2d(st->time_base) - start);
        }
    }
    return out;
}

void KSDecoderInput::noteListedDuration(bool whole) {
    const Listed l = listed();
    if (whole) {
        listedWhole_ = true;
    }
    if (listedWhole_ || l.seconds <= 0) {
        if (l.seconds > 0) {
            duration_ = l.seconds;
        }
        return;
    }
    // Until the last fragment is read, the fragments listed so far stand for the whole file at
    // their rate of seconds a byte; without a known length, what is listed is all that is known.
    double estimate = l.seconds;
    if (sourceLength_ > 0 && l.firstByte >= 0 && l.endByte > l.firstByte && sourceLength_ > l.endByte) {
        estimate = l.seconds * double(sourceLength_ - l.firstByte) / double(l.endByte - l.firstByte);
    }
    duration_ = std::max(estimate, l.seconds);
}

bool KSDecoderInput::open(const std::string& path, double timeout) {
    std::lock_guard lock(mutex_);
    if (format_ || aborted_) {
        return false;
    }
    const std::string lower = platform::Strings::lowercasedAscii(path);
    network_ = path.find("://") != std::string::npos && !lower.starts_with("file:");
    rtsp_ = lower.starts_with("rtsp");
    std::string target = path;
    if (network_ && !source_) {
        const auto mapped = platform::NetworkMap::shared().mapUrl(path);
        if (mapped.error) {
            log_(openFailure(AVERROR(EACCES)) + " (" + mapped.error->description + ")");
            return false;
        }
        target = mapped.url;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        return false;
    }
    ctx->interrupt_callback.callback = interruptCallback;
    ctx->interrupt_callback.opaque = this;
    if (source_) {
        // The bytes come from the source, never from a connection of the library's own.
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kSourceBufferBytes));
        sourcePosition_ = 0;
        source_->seek(0);
        sourceContext_ = buffer ? avio_alloc_context(buffer, kSourceBufferBytes, 0, this, &readSource, nullptr, &seekSource)
                                : nullptr;
        if (!sourceContext_) {
            av_free(buffer);
            avformat_free_context(ctx);
            return false;
        }
        ctx->pb = sourceContext_;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    avformat_network_init();
    const AVInputFormat* format = sourceContext_ ? readInOrder(ctx, target) : nullptr;
    AVDictionary* options = nullptr;
    if (rtsp_) {
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        // A camera that accepts the connection and then says nothing fails the open after the
        // time-out, instead of holding it for ever.
        av_dict_set_int(&options, "timeout", static_cast<std::int64_t>(timeout * 1e6), 0);
        // The camera starts sending once the decoders are ready (play), so the first picture
        // does not age in the socket while they open.
        av_dict_set(&options, "initial_pause", "1", 0);
    }
    const int r = avformat_open_input(&ctx, target.c_str(), format, &options);
    av_dict_free(&options);
    if (r < 0) {
        log_(openFailure(r));
        if (ctx) {
            avformat_free_context(ctx);
        }
        freeSourceContext();
        return false;
    }
    // A live RTSP stream is not probed: its session description gives the codecs and their
    // parameter sets, and the decoder reads up to the first picture itself.
    if (!rtsp_ && avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        freeSourceContext();
        return false;
    }
    format_ = ctx;
    paused_ = rtsp_;
    noteMediaEnd();
    noteOpenedInOrder();
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    av_dump_format(format_, 0, name.c_str(), 0);
    return true;
}

bool KSDecoderInput::play() {
    std::lock_guard lock(mutex_);
    if (!format_) {
        return false;
    }
    if (!paused_) {
        return true;
    }
    const int r = av_read_play(format_);
    if (r < 0) {
        log_(openFailure(r));
        return false;
    }
    paused_ = false;
    return true;
}

void KSDecoderInput::close() {
    std::lock_guard lock(mutex_);
    ready_ = false;
    paused_ = false;
    videoStream_ = -1;
    audioStream_ = -1;
    inOrder_ = listsAsRead_ = listedWhole_ = false;
    sourceLength_ = -1;
    recent_.clear();
    recentFrom_ = 0;
    if (format_) {
        format_->interrupt_callback.callback = nullptr;
        format_->interrupt_callback.opaque = nullptr;
        avformat_close_input(&format_);
    }
    freeSourceContext();
}

void KSDecoderInput::abort() { aborted_ = true; }

bool KSDecoderInput::isOpen() const {
    std::lock_guard lock(mutex_);
    return format_ != nullptr;
}

bool KSDecoderInput::holdsAhead(double seconds) const {
    const std::int64_t rate = bitRate_;
    if (!source_ || rate <= 0) return true;
    return source_->holdsAhead(static_cast<std::int64_t>(double(rate) / 8 * seconds));
}

bool KSDecoderInput::shortOfData() const {
    const std::int64_t rate = bitRate_;
    return !source_ || !source_->holdsAhead(rate > 0 ? rate / 8 / 10 : kSourceBufferBytes);
}

void KSDecoderInput::readTimes() {
    std::lock_guard lock(mutex_);
    if (!format_) {
        return;
    }
    duration_ = format_->duration == AV_NOPTS_VALUE ? KSDecoderModule::kUnknownDuration
                                                    : format_->duration / 1000000.0;
    bitRate_ = format_->bit_rate > 0 ? format_->bit_rate : 0;
    if (listsAsRead_) {
        noteListedDuration(false);
        // The container's rate is the file's size over the seconds listed at the open (a fragment
        // or so): the streams' own rates hold.
        std::int64_t rate = 0;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* par = format_->streams[i]->codecpar;
            if ((par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO) && par->bit_rate > 0) {
                rate += par->bit_rate;
            }
        }
        bitRate_ = rate;
    }
    const int first = videoStream_ >= 0 ? videoStream_.load() : audioStream_.load();
    double start = 0.0;
    if (first >= 0 && first < static_cast<int>(format_->nb_streams)) {
        const AVStream* st = format_->streams[first];
        start = st->start_time == AV_NOPTS_VALUE ? 0.0 : st->start_time * av_q2d(st->time_base);
    }
    startTime_ = start;
}

std::vector<int> KSDecoderInput::streamsOfType(int mediaType) const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    if (!format_) {
        return out;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (format_->streams[i]->codecpar->codec_type == mediaType) {
            out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

const AVStream* KSDecoderInput::stream(int index) const {
    std::lock_guard lock(mutex_);
    if (!format_ || index < 0 || index >= static_cast<int>(format_->nb_streams)) {
        return nullptr;
    }
    return format_->streams[index];
}

int KSDecoderInput::read(AVPacket* packet) {
    std::lock_guard lock(mutex_);
    if (!format_ || !packet) {
        return AVERROR(EINVAL);
    }
    int answer = av_read_frame(format_, packet);
    if (answer >= 0 && sourceFailed_ && (packet->flags & AV_PKT_FLAG_CORRUPT)) {
        // Cut short where the bytes stopped coming: the rest of it would show as garbage.
        av_packet_unref(packet);
        answer = AVERROR(EIO);
    }
    // The library keeps a failure it met (for an earlier packet) and answers it for any later
    // read that finds nothing, without asking the source again.
    lastReadLost_ = answer < 0 && answer != AVERROR_EOF && sourceFailed_;
    if (lastReadLost_ && listsAsRead_ && mediaEndedAt(listed().endByte)) {
        // Past the last fragment: what failed there was no part of the media.
        lastReadLost_ = false;
        answer = AVERROR_EOF;
    }
    if (listsAsRead_ && (answer >= 0 || answer == AVERROR_EOF)) {
        // Each fragment read lists its samples: the length follows, and is whole at the end.
        noteListedDuration(answer == AVERROR_EOF);
    }
    // A packet of a played stream: what the source handed out is of use.
    if (answer >= 0 && source_ && (packet->stream_index == videoStream_ || packet->stream_index == audioStream_)) {
        source_->progressed();
        noteKeyFrame(*packet);
    }
    return answer;
}

void KSDecoderInput::noteKeyFrame(const AVPacket& packet) {
    // The pictures' key frames, else (a file of sound alone) every packet of the sound. A seek to
    // a key frame reads the sound from its time too, which an interleaved file may hold before
    // it: a key frame's entry is where the first of the two begins, by the library's own index
    // (as its seek finds them).
    const int stream = videoStream_ >= 0 ? videoStream_.load() : audioStream_.load();
    const bool key = videoStream_ < 0 || (packet.flags & AV_PKT_FLAG_KEY);
    const std::int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (packet.stream_index != stream || !key || packet.pos < 0 || ts == AV_NOPTS_VALUE) {
        return;
    }
    const double seconds = ts * av_q2d(format_->streams[stream]->time_base);
    std::int64_t from = packet.pos;
    // The sound's seek finds its sample at or before the time and takes the pictures to the key
    // frame at or before that sample's time (an MP4's way): one before this, when the sample
    // starts a little earlier.
    const auto indexed = [this](int index, double at) -> const AVIndexEntry* {
        if (index < 0 || index >= int(format_->nb_streams)) return nullptr;
        AVStream* st = format_->streams[index];
        const int k = av_index_search_timestamp(st, std::int64_t(at / av_q2d(st->time_base)), AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* e = k >= 0 ? avformat_index_get_entry(st, k) : nullptr;
        return e && e->pos >= 0 ? e : nullptr;
    };
    if (const int sound = audioStream_; sound >= 0 && sound != stream) {
        if (const AVIndexEntry* sample = indexed(sound, seconds)) {
            from = std::min(from, sample->pos);
            const double sampleAt = double(sample->timestamp) * av_q2d(format_->streams[sound]->time_base);
            if (const AVIndexEntry* picture = indexed(stream, sampleAt)) {
                from = std::min(from, picture->pos);
            }
        }
    }
    std::lock_guard lock(keyFramesMutex_);
    const auto noted = keyFrames_.insert_or_assign(seconds, from).first;
    // A bounded list: those farthest in time from the one just noted go first, at either end
    // (after a seek back the earliest in the video may be the one playing now).
    while (keyFrames_.size() > kMostKeyFrames) {
        const auto last = std::prev(keyFrames_.end());
        if (noted->first - keyFrames_.begin()->first >= last->first - noted->first) {
            keyFrames_.erase(keyFrames_.begin());
        } else {
            keyFrames_.erase(last);
        }
    }
}

void KSDecoderInput::playing(double seconds) const {
    if (!source_) {
        return;
    }
    std::int64_t offset = -1;
    {
        std::lock_guard lock(keyFramesMutex_);
        auto after = keyFrames_.upper_bound(seconds + 0.001);
        if (after != keyFrames_.begin()) {
            offset = std::prev(after)->second;
        }
    }
    if (offset >= 0) {
        source_->playingFrom(offset);
    }
}

bool KSDecoderInput::seek(int stream, std::int64_t timestamp) {
    std::lock_guard lock(mutex_);
    if (!format_) {
        return false;
    }
    forgetSourceFailure();
    // The key frame at or before the target: decoding starts there and the frames before the
    // target are dropped unseen (a key frame after it would skip part of what was asked for).
    avformat_seek_file(format_, stream, INT64_MIN, timestamp, timestamp, 0);
    return true;
}

void KSDecoderInput::setMaxDelay(double seconds) {
    std::lock_guard lock(mutex_);
    if (format_) {
        format_->max_delay = static_cast<int>(std::min(seconds * 1000000.0, 2147483647.0));
    }
}

nlohmann::json KSDecoderInput::describe() const {
    std::lock_guard lock(mutex_);
    AVFormatContext* ctx = format_;
    if (!ctx) {
        return nlohmann::json::object();
    }
    nlohmann::json info = nlohmann::json::object();
    info["format"] = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "";
    if (ctx->bit_rate != 0) {
        info["bitrate"] = ctx->bit_rate;
    }
    if (ctx->metadata) {
        nlohmann::json meta = nlohmann::json::object();
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
            meta[e->key] = e->value;
        }
        info["metadata"] = meta;
    }
    auto describeStream = [&](unsigned index, const char* prefix) {
        AVCodecContext* c = avcodec_alloc_context3(nullptr);
        char buf[256] = {};
        if (c && avcodec_parameters_to_context(c, ctx->streams[index]->codecpar) >= 0) {
            avcodec_string(buf, sizeof buf, c, 1);
        }
        avcodec_free_context(&c);
        std::string text = buf;
        if (text.starts_with(prefix)) {
            text.erase(0, std::strlen(prefix));
        }
        return text;
    };
    nlohmann::json video = nlohmann::json::array();
    nlohmann::json audio = nlohmann::json::array();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video.push_back(describeStream(i, "Video: "));
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
            audio.push_back((lang ? std::string(lang->value) + " " : std::string()) + describeStream(i, "Audio: "));
        }
    }
    if (!video.empty()) {
        info["video"] = video;
    }
    if (!audio.empty()) {
        info["audio"] = audio;
    }
    return info;
}
