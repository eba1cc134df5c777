#pragma once
#include <string>
#include <vector>

#include "platform/media/MovieAsset.h"

namespace platform {

// A movie put together from pieces of others: tracks of a kind (picture, sound), each a list of
// time ranges of a source file's track placed on the composition's time line. The exporter
// reads the sources when it runs, so a composition is plain data, cheap to copy. Not
// thread-safe: build it on one thread, then hand a copy to the exporter.
class MediaComposition {
public:
    struct Segment {
        std::string path;        // the source file
        int sourceTrack = 0;     // the stream's position in it
        double sourceStart = 0;  // seconds
        double duration = 0;     // seconds
        double at = 0;           // where it starts on the composition's time line
    };
    struct Track {
        int trackID = 0;
        MovieAsset::TrackType type = MovieAsset::TrackType::Other;
        std::vector<Segment> segments;
    };

    // A new empty track of the kind; answers its identifier (1, 2, ... in order of adding).
    int addMutableTrack(MovieAsset::TrackType type);
    // Places `duration` seconds of the asset's track from `start` at `at` of the track. False,
    // and nothing placed, for an unknown track, a source of another kind or an empty range.
    bool insertTimeRange(int trackID, const MovieAsset& asset, const MovieAsset::Track& source, double start,
                         double duration, double at);

    const std::vector<Track>& tracks() const { return tracks_; }
    // The end of the latest segment, in seconds.
    double duration() const;

private:
    std::vector<Track> tracks_;
};

}  // namespace platform
