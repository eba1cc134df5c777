#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

// What a local movie file holds, as the export tools ask it: its duration and its tracks with
// their kind, natural size and nominal frame rate, read with FFmpeg's libraries. Only files
// are read (a path or "file://"); any other address has no asset.
//
// Threads: load() may be called from any thread; it blocks while the file is opened and probed.
class MovieAsset {
public:
    enum class TrackType { Video, Audio, Other };
    struct Track {
        TrackType type = TrackType::Other;
        int index = 0;                 // the stream's position in the file
        Size naturalSize;              // pixels; zero for sound
        double nominalFrameRate = 0;   // frames a second; 0 when the file does not say
    };

    // Nothing when the file is missing, not a movie, or has no track at all.
    static std::optional<MovieAsset> load(const std::string& url);

    // The file's path (the "file://" prefix taken off).
    const std::string& path() const { return path_; }
    // Seconds; 0 when the file does not say.
    double duration() const { return duration_; }
    const std::vector<Track>& tracks() const { return tracks_; }
    // The first track of a kind, or nothing.
    const Track* firstTrack(TrackType type) const;

private:
    std::string path_;
    double duration_ = 0;
    std::vector<Track> tracks_;
};

}  // namespace platform
