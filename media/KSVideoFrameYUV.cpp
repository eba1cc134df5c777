/*
 * Keeps a 4:2:0 picture either as borrowed decoder planes or as one packed buffer, and converts
 * the first into the second only when the packed bytes or their length are asked for. A non-null
 * owner_ marks the borrowed state and decides where the plane getters look. Converting drops the
 * owner, so it happens at most once for each setPlanes. The public methods here take mutex_ before
 * they touch this state.
 */
#include "media/KSVideoFrameYUV.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {
// Packs three planes into `out` (packedLength bytes).
void pack(std::uint8_t* out, const std::uint8_t* const planes[3], const int linesizes[3], int width, int height) {
    const std::int64_t widths[3] = {width, KSVideoFrameYUV::chromaWidth(width), KSVideoFrameYUV::chromaWidth(width)};
    const std::int64_t rows[3] = {height, KSVideoFrameYUV::chromaHeight(height), KSVideoFrameYUV::chromaHeight(height)};
    for (int p = 0; p < 3; ++p) {
        const std::int64_t stride = linesizes[p];
        // A negative line size steps backwards through memory from the first row, so only its
        // magnitude limits the copy. With a line size of 300 and a row width of 320, 300 bytes are
        // copied and 20 zeroed.
        const std::int64_t copy = std::min<std::int64_t>(std::llabs(stride), widths[p]);
        for (std::int64_t y = 0; y < rows[p]; ++y) {
            std::memcpy(out, planes[p] + y * stride, static_cast<std::size_t>(copy));
            if (copy < widths[p]) {
                std::memset(out + copy, 0, static_cast<std::size_t>(widths[p] - copy));
            }
            out += widths[p];
        }
    }
}
}  // namespace

bool KSVideoFrameYUV::setPlanes(std::shared_ptr<const void> owner, const std::uint8_t* const planes[3],
                                const int linesizes[3], int width, int height) {
    if (width <= 0 || height <= 0 || !planes[0] || !planes[1] || !planes[2]) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // The packed buffer stays as it was: while an owner is set the plane getters pass it over, and
    // the next packing overwrites it.
    owner_ = std::move(owner);
    for (int p = 0; p < 3; ++p) {
        planes_[p] = planes[p];
        linesizes_[p] = linesizes[p];
    }
    setWidth(width);
    setHeight(height);
    return true;
}

// The caller must already hold mutex_, which is not recursive, so this must not lock it again.
void KSVideoFrameYUV::packHeldPlanes() const {
    if (!owner_) {
        return;
    }
    const int w = static_cast<int>(width()), h = static_cast<int>(height());
    if (std::uint8_t* out = yuv_.resize(packedLength(w, h))) {
        pack(out, planes_, linesizes_, w, h);
    }
    // Dropped only after the copy, because the owner is what keeps the source planes alive.
    owner_.reset();
}

std::uint8_t* KSVideoFrameYUV::pYUVBuffer() const {
    std::lock_guard lock(mutex_);
    packHeldPlanes();
    return yuv_.bytes();
}

std::int64_t KSVideoFrameYUV::iYUVDataLen() const {
    std::lock_guard lock(mutex_);
    packHeldPlanes();
    return yuv_.length();
}

const std::uint8_t* KSVideoFrameYUV::planeData(int plane) const {
    if (plane < 0 || plane > 2) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (owner_) {
        return planes_[plane];
    }
    const std::uint8_t* base = yuv_.bytes();
    if (!base) {
        return nullptr;
    }
    const std::int64_t w = width(), h = height();
    // For a 5 x 3 picture each chroma plane is 3 x 2, so Cb starts at byte 15 and Cr at 21, of 27
    // in all.
    return base + (plane == 0 ? 0 : plane == 1 ? cbOffset(w, h) : crOffset(w, h));
}

int KSVideoFrameYUV::planeLinesize(int plane) const {
    if (plane < 0 || plane > 2) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    if (owner_) {
        return linesizes_[plane];
    }
    return static_cast<int>(plane == 0 ? width() : chromaWidth(width()));
}

void KSVideoFrameYUV::releasePlanes() {
    std::lock_guard lock(mutex_);
    owner_.reset();
}

bool KSVideoFrameYUV::fillFromPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width,
                                     int height) {
    if (width <= 0 || height <= 0 || !planes[0] || !planes[1] || !planes[2]) {
        return false;
    }
    std::lock_guard lock(mutex_);
    owner_.reset();
    std::uint8_t* out = yuv_.resize(packedLength(width, height));
    if (!out) {
        return false;
    }
    pack(out, planes, linesizes, width, height);
    setWidth(width);
    setHeight(height);
    return true;
}
