#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

// A picture's number burnt into its top-left corner, for measuring a live stream's delay: a row
// of kBits square blocks of kBlock luma pixels, bright for a one, dark for a zero (lowest bit
// first). Large blocks of two far-apart levels survive the encoder; the reader looks at each
// block's centre only. Needs a picture at least kBits * kBlock pixels wide and kBlock high.
namespace FrameCounter {

constexpr int kBits = 16;
constexpr int kBlock = 32;
constexpr int kMask = (1 << kBits) - 1;

inline bool fits(int width, int height) { return width >= kBits * kBlock && height >= kBlock; }

inline void draw(std::uint8_t* luma, int linesize, int width, int height, int number) {
    if (!fits(width, height)) return;
    for (int y = 0; y < kBlock; ++y) {
        std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(y) * linesize;
        for (int bit = 0; bit < kBits; ++bit) {
            const std::uint8_t level = ((number >> bit) & 1) ? 235 : 16;
            for (int x = bit * kBlock; x < (bit + 1) * kBlock; ++x) row[x] = level;
        }
    }
}

// The number in a decoded picture; -1 when the picture is too small to carry one.
inline int read(const std::uint8_t* luma, int linesize, int width, int height) {
    if (!fits(width, height)) return -1;
    const std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(kBlock / 2) * linesize;
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit)
        if (row[bit * kBlock + kBlock / 2] >= 128) number |= 1 << bit;
    return number;
}

}  // namespace FrameCounter
}  // namespace sim
