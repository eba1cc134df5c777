/*
 * Probes a local media file with libavformat and copies its duration and its video and audio
 * tracks into a plain value. The FFmpeg context lives only within load(), so the asset keeps no
 * file open.
 */
#include "platform/media/MovieAsset.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>

namespace platform {

std::optional<MovieAsset> MovieAsset::load(const std::string& url) {
    std::string path = url;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    if (path.empty() || path.find("://") != std::string::npos) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;

    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        // Once opening has succeeded, each way out has to close the context; a failed open frees
        // it itself.
        avformat_close_input(&format);
        return std::nullopt;
    }
    MovieAsset asset;
    asset.path_ = path;
    // FFmpeg counts the duration in microseconds, so 2500000 becomes 2.5 s.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        asset.duration_ = double(format->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        Track track;
        // The stream's number in the file, which can differ from its place in tracks_ because
        // other streams are skipped.
        track.index = int(i);
        // Cover art is stored as a video stream with this flag; without the test a song with a
        // cover would appear to have a picture track.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            track.type = TrackType::Video;
            track.naturalSize = {double(par->width), double(par->height)};
            const AVRational rate = stream->avg_frame_rate;
            if (rate.num > 0 && rate.den > 0) track.nominalFrameRate = av_q2d(rate);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.type = TrackType::Audio;
        } else {
            continue;
        }
        asset.tracks_.push_back(track);
    }
    avformat_close_input(&format);
    if (asset.tracks_.empty()) return std::nullopt;
    return asset;
}

// The pointer refers into this asset's own list, so it must not outlive the asset.
const MovieAsset::Track* MovieAsset::firstTrack(TrackType type) const {
    for (const auto& t : tracks_)
        if (t.type == type) return &t;
    return nullptr;
}

}  // namespace platform
