#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/KSMediaPacket.h"
#include "media/MediaInfo_t.h"
#include "platform/Data.h"

// Media made and inspected for the recorder and encoder tests.
namespace recorder_test {

// A packed I420 picture: a diagonal luma gradient moved by `index`, neutral chroma.
platform::Data patternPicture(int width, int height, int index);

// H.264 packets from KSH264Encoder, with the description's video fields filled from it.
struct VideoClip {
    std::vector<std::shared_ptr<KSMediaPacket>> packets;
    MediaInfo_t info{};
};
VideoClip encodeVideo(int width, int height, float fps, int count);

// AAC frames (1,024 samples each) from FFmpeg's AAC encoder; fills the description's audio fields.
std::vector<std::shared_ptr<KSMediaPacket>> encodeAudio(int sampleRate, int channels, int frames, MediaInfo_t& info);

// What libavformat and libavcodec find in a file.
struct Probe {
    bool opened = false;
    int streams = 0;
    int videoCodec = 0;  // AVCodecID
    int audioCodec = 0;
    int videoTimeScale = 0;  // the video track's ticks per second
    int audioTimeScale = 0;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    int videoPackets = 0, videoKeyPackets = 0, audioPackets = 0;
    bool firstVideoPacketIsKey = false;
    std::vector<std::int64_t> videoDurations;  // in video ticks
    int decodedPictures = 0;                    // every video packet decoded, from the start
    int decodedWidth = 0, decodedHeight = 0;
    std::string creationTime;                   // the file's "creation_time"
    std::uint32_t movieTimeScale = 0;           // from the movie header
    double movieSeconds = 0;                    // movie duration / movie time scale
};
Probe probe(const std::string& path);

// A finished recording as the recorder writes it: H.264 and AAC tracks, movie and video track
// at 90000 ticks a second.
::testing::AssertionResult isRecordingWithBothTracks(const Probe& probe);

// A record of 64 x 48 pictures at 25 a second, with real parameter sets and the path, that the
// writer accepts.
MediaInfo_t validVideoInfo(const std::string& path);

}  // namespace recorder_test
