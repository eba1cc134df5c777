/*
 * Fills the fixed-size fields of a recording's description from a path and from codec extra data.
 * Each fill function zeroes its byte fields before checking the input, so refused input leaves no
 * old bytes behind.
 */
#include "media/MediaInfo_t.h"

#include <cstring>

bool MediaInfo_t::setFilePath(std::string_view path) {
    std::memset(szFilePath, 0, sizeof szFilePath);
    if (path.size() >= kFilePathCapacity || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(szFilePath, path.data(), path.size());
    return true;
}

bool MediaInfo_t::fillParameterSets(const std::uint8_t* extra, std::size_t size) {
    std::memset(szSps, 0, sizeof szSps);
    std::memset(szPps, 0, sizeof szPps);
    if (!extra || size < 5) {
        return false;
    }
    static constexpr std::uint8_t kStart[4] = {0, 0, 0, 1};
    std::size_t found[2] = {0, 0};
    int count = 0;
    // A start code counts only with at least one byte after it. Stepping past all four bytes of a
    // match keeps the second one at or beyond spsStart, so the SPS length below cannot underflow.
    for (std::size_t i = 0; i + 5 <= size && count < 2; ++i) {
        if (std::memcmp(extra + i, kStart, 4) == 0) {
            found[count++] = i;
            i += 3;
        }
    }
    if (count < 2) {
        return false;
    }
    const std::size_t spsStart = found[0] + 4;
    const std::size_t spsLength = found[1] - spsStart;
    const std::size_t ppsStart = found[1] + 4;
    // The PPS runs to the end of the data. For 00 00 00 01 67 42 00 00 00 01 68 CE the codes are
    // at 0 and 6, giving two bytes from 4 and two from 10.
    const std::size_t ppsLength = size - ppsStart;
    if (spsLength > kParameterSetCapacity || ppsLength > kParameterSetCapacity) {
        spsLen = 0;
        ppsLen = 0;
        return false;
    }
    std::memcpy(szSps, extra + spsStart, spsLength);
    std::memcpy(szPps, extra + ppsStart, ppsLength);
    spsLen = static_cast<std::int32_t>(spsLength);
    ppsLen = static_cast<std::int32_t>(ppsLength);
    return true;
}

int MediaInfo_t::aacSamplingFrequencyIndex(int rate) {
    // Lower bounds in descending order, so the first one reached gives the index: 44100 is below
    // 46009 but not 37566, hence 4. Rates under 9391 give 11.
    static constexpr int kFrom[] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
    for (int i = 0; i < 11; ++i) {
        if (rate >= kFrom[i]) {
            return i;
        }
    }
    return 11;
}

bool MediaInfo_t::fillAacInfo(const std::uint8_t* extra, std::size_t size, int sampleRate, int channelCount) {
    std::memset(szAacInfo, 0, sizeof szAacInfo);
    if (extra && size > 0) {
        if (size > kAacInfoCapacity) {
            aacInfoLen = 0;
            return false;
        }
        std::memcpy(szAacInfo, extra, size);
        aacInfoLen = static_cast<std::int32_t>(size);
        return true;
    }
    const int index = aacSamplingFrequencyIndex(sampleRate);
    // Five bits of object type (2, AAC LC), four of index and four of channels straddle the two
    // bytes. 44100 Hz stereo gives 12 10, and 48000 Hz mono gives 11 88.
    szAacInfo[0] = static_cast<std::uint8_t>(0x10 + (index >> 1));
    szAacInfo[1] = static_cast<std::uint8_t>(((index & 1) << 7) + ((channelCount & 0x0F) << 3));
    aacInfoLen = 2;
    return true;
}
