#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/MediaInfo_t.h"
#include "platform/Data.h"

class KSMediaPacket;

// Writes one MP4 file through libavformat's MP4 muxer: an H.264 track made from the
// recording's parameter sets (4-byte NAL lengths, a fixed sample duration of 90000 / fps) and,
// when the description has one, an AAC track (1,024 samples a frame, at the sample rate).
// Movie and video track count 90000 ticks a second. The file begins with a key frame: video
// before the first key frame, and all audio before it, is refused. Only key frames are marked
// as sync samples.
//
// Not thread-safe: KSRecordMannger serialises its use.
class KSMp4Writer {
public:
    static constexpr std::int32_t kTimeScale = 90000;
    static constexpr int kAudioFrameSamples = 1024;

    KSMp4Writer();
    ~KSMp4Writer();  // closes an open file
    KSMp4Writer(const KSMp4Writer&) = delete;
    KSMp4Writer& operator=(const KSMp4Writer&) = delete;

    // Creates the file at info.szFilePath (closing any open one first). False, with nothing
    // open, without valid video, for a frame rate or picture size of 0 or less, for parameter
    // sets or an AAC configuration that do not fit their fields, or when the file cannot be
    // made. A description whose audio has no configuration, rate or channels gives a video-only file.
    bool createMP4FileWithMediaInfo(const MediaInfo_t& info);

    // Brings H.264 data into the file's form: each NAL unit behind a 4-byte big-endian length.
    // Data in start-code form (00 00 01 or 00 00 00 01 before each unit) is converted; data
    // already in length form is accepted as it is. False (data unchanged) for anything else.
    static bool dealH264Header(platform::Data& data);

    // Writes one packet: type 0 (key frame), 1 or 2 (other H.264 frames) to the video track,
    // 3 (AAC) to the audio track; answers the muxer's result. Refused: no open file, fewer than
    // 4 bytes, H.264 in neither form, anything but a key frame before the first key frame, audio
    // without an audio track.
    bool writeFrame(const KSMediaPacket& packet);

    // Finalises the file: answers its path, or nothing when no file was open.
    std::optional<std::string> closeMP4File();

    bool isOpen() const;
    bool hasAudioTrack() const;
    // Ticks of 1/90000 s per video sample: 90000 / fps in single precision, truncated.
    static std::uint32_t videoSampleDuration(float fps);
    // The AVCDecoderConfigurationRecord of the sample entry, built from the two parameter sets.
    static platform::Data avcConfiguration(const MediaInfo_t& info);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
