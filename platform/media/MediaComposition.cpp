/*
 * Records which source ranges go where on a time line, without opening any source file.
 */
#include "platform/media/MediaComposition.h"

#include <algorithm>

namespace platform {

int MediaComposition::addMutableTrack(MovieAsset::TrackType type) {
    Track track;
    track.trackID = int(tracks_.size()) + 1;
    track.type = type;
    tracks_.push_back(track);
    return track.trackID;
}

bool MediaComposition::insertTimeRange(int trackID, const MovieAsset& asset, const MovieAsset::Track& source,
                                       double start, double duration, double at) {
    auto it = std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.trackID == trackID; });
    // Written as !(duration > 0) so that NaN is refused along with zero and negative lengths.
    if (it == tracks_.end() || it->type != source.type || !(duration > 0) || start < 0 || at < 0) return false;
    it->segments.push_back({asset.path(), source.index, start, duration, at});
    return true;
}

// Segments at 0 for 5 s and at 3 for 4 s give 7: gaps and overlaps don't add up, only the furthest
// end counts.
double MediaComposition::duration() const {
    double end = 0;
    for (const auto& t : tracks_)
        for (const auto& s : t.segments) end = std::max(end, s.at + s.duration);
    return end;
}

}  // namespace platform
