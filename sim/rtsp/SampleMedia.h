#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Data.h"

namespace sim {

// What the generated test media looks like. The picture is a moving pattern (a diagonal
// gradient and a bright square travelling across), the sound a 440 Hz tone; both are made
// here and encoded with FFmpeg's libraries (libx264 and FFmpeg's own AAC encoder by default).
struct SampleMediaOptions {
    int width = 640;
    int height = 360;
    int fps = 25;
    double seconds = 2.0;
    double audioSeconds = 0;              // the sound's own length; 0: as long as the picture
    bool video = true;
    bool audio = true;
    int sampleRate = 44100;
    int channels = 2;
    int gop = 25;                          // a key frame every `gop` pictures
    std::string videoCodec = "libx264";    // or any FFmpeg video encoder: "mjpeg", "png", ...
    std::string pixelFormat;               // empty: yuv420p for libx264, the encoder's first otherwise
    bool inBandParameterSets = false;      // H.264 for streaming: start codes, SPS/PPS before every key frame
    bool interlaced = false;               // H.264 coded as interlaced (top field first)
    bool frameCounter = false;             // each picture's number burnt in (FrameCounter.h)
    bool coverArt = false;                 // files only: an attached picture (PNG) besides the streams
    bool faststart = false;                // MP4 only: the index moved before the media data
    bool fragmented = false;               // MP4 only: an empty index, then a fragment a key frame
};

// One encoded unit; times in seconds.
struct EncodedPacket {
    platform::Data data;
    double pts = 0.0;
    double duration = 0.0;
    bool key = false;
};

// An encoded clip ready to be streamed: H.264 access units and raw AAC frames.
struct EncodedClip {
    SampleMediaOptions options;
    platform::Data videoExtradata;   // parameter sets, start-code form (empty with in-band sets)
    platform::Data audioConfig;      // the AAC AudioSpecificConfig
    std::vector<EncodedPacket> video;
    std::vector<EncodedPacket> audio;
};

class SampleMedia {
public:
    // Encodes the clip; nothing, and a reason in `error`, when an encoder is missing or fails.
    static std::optional<EncodedClip> encode(const SampleMediaOptions& options, std::string* error = nullptr);
    // Writes the clip into a file; the container follows the extension (.mp4, .mov, .mkv, .ts, .m4a, .h264 ...).
    static bool writeFile(const std::string& path, const SampleMediaOptions& options, std::string* error = nullptr);

    // Command-line options of the tools: takes the ones it knows out of `args` (--width W,
    // --height H, --fps F, --seconds S, --gop N, --codec NAME, --pix-fmt NAME, --sample-rate R,
    // --channels C, --no-audio, --no-video, --cover-art, --interlaced) into `options`; false and
    // a reason for a bad value.
    static bool takeArguments(std::vector<std::string>& args, SampleMediaOptions& options, std::string* error);
};

}  // namespace sim
