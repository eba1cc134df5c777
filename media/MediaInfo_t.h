#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// What an MP4 recording is made from: the H.264 track's size, rate and parameter sets and the
// optional AAC track's format and AudioSpecificConfig. The decoder fills it from the stream it
// plays (KSDecoderModule::getMediaInfo); the player adds the file path.
//
// The fixed-size fields refuse input that does not fit: the fill functions below leave a
// field empty (length 0) and answer false rather than cut it.
struct MediaInfo_t {
    static constexpr std::size_t kParameterSetCapacity = 64;
    static constexpr std::size_t kAacInfoCapacity = 8;
    static constexpr std::size_t kFilePathCapacity = 1024;  // with the terminating zero

    bool audioValid = false;  // an AAC track is to be written
    bool videoValid = false;  // an H.264 track is to be written
    std::int32_t width = 0;
    std::int32_t height = 0;
    float fps = 0.0f;
    std::int32_t spsLen = 0;
    std::int32_t ppsLen = 0;
    std::uint8_t szSps[kParameterSetCapacity] = {};  // without start code
    std::uint8_t szPps[kParameterSetCapacity] = {};  // without start code
    std::int32_t channels = 0;
    std::int32_t samples = 0;  // sample rate in Hz
    std::int32_t bitPerSample = 0;
    std::int32_t aacInfoLen = 0;
    std::uint8_t szAacInfo[kAacInfoCapacity] = {};
    char szFilePath[kFilePathCapacity] = {};  // UTF-8, zero-terminated

    // Stores the path; false (and an empty path) when it has 1,024 bytes or more or holds a zero byte.
    bool setFilePath(std::string_view path);

    // Splits H.264 extra data in start-code form (00 00 00 01 SPS 00 00 00 01 PPS) into the two
    // parameter-set fields. Both fields are zeroed first. With fewer than two start codes the
    // lengths are left as they were and the answer is false; a set longer than 64 bytes leaves
    // both lengths 0 and answers false.
    bool fillParameterSets(const std::uint8_t* extra, std::size_t size);

    // The AAC AudioSpecificConfig: the codec's extra data when it has any (refused, length 0,
    // when longer than 8 bytes), otherwise the two bytes for AAC LC at the sampling-frequency
    // index nearest to `sampleRate` with `channelCount` channels.
    bool fillAacInfo(const std::uint8_t* extra, std::size_t size, int sampleRate, int channelCount);

    // The sampling-frequency index of ISO/IEC 14496-3 nearest to a rate in Hz.
    static int aacSamplingFrequencyIndex(int sampleRate);
};
