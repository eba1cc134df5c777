#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include "media/KSFrameBuffer.h"
#include "media/KSVideoFrame.h"

// A decoded picture in packed I420: for a picture of width w and height h, first the luma
// plane (h rows of w bytes), directly after it the Cb plane and then the Cr plane, each
// chromaHeight(h) rows of chromaWidth(w) bytes, with no bytes between rows. For even sizes
// (every camera stream) Cb starts at w*h, Cr at w*h*5/4 and the whole is w*h*3/2 bytes; odd
// sizes round the chroma planes up, as the decoder's pictures have them. The decoder hands its
// planes on without copying (setPlanes); they are packed on the packed buffer's first use, so a
// consumer that takes planes never pays for the copy. The separate plane buffers exist for other
// producers and stay empty.
//
// The frame owns its buffers. Resizing to the length a buffer already has keeps it (and its
// bytes), so a recycled frame of an unchanged picture size makes no new pixel buffer.
class KSVideoFrameYUV : public KSVideoFrame {
public:
    unsigned format() const override { return kFormatYUV; }
    // The packed picture's length, whether its planes are held or packed.
    std::size_t byteSize() const override {
        return width() > 0 && height() > 0 ? static_cast<std::size_t>(packedLength(width(), height())) : 0;
    }

    // The packed layout.
    static std::int64_t chromaWidth(std::int64_t w) { return (w + 1) / 2; }
    static std::int64_t chromaHeight(std::int64_t h) { return (h + 1) / 2; }
    static std::int64_t cbOffset(std::int64_t w, std::int64_t h) { return w * h; }
    static std::int64_t crOffset(std::int64_t w, std::int64_t h) { return w * h + chromaWidth(w) * chromaHeight(h); }
    static std::int64_t packedLength(std::int64_t w, std::int64_t h) {
        return w * h + 2 * chromaWidth(w) * chromaHeight(h);
    }

    // Packs a planar 4:2:0 picture (three planes with their line sizes, as a decoder gives them)
    // into the packed buffer, resizing it to packedLength(width, height) and setting the size.
    // Each row copies min(line size, row width) bytes; anything a short row leaves is zeroed.
    // False (and the frame unchanged) for a size that is not positive or a missing plane.
    bool fillFromPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width, int height);
    // Takes a decoder's planes without copying them; `owner` keeps them alive until they are
    // packed or released. Sets the size; false (and the frame unchanged) as fillFromPlanes.
    bool setPlanes(std::shared_ptr<const void> owner, const std::uint8_t* const planes[3], const int linesizes[3],
                   int width, int height);
    // The picture's planes: the decoder's while they are held, else the packed buffer's
    // (null without a picture). Line sizes in bytes.
    const std::uint8_t* planeData(int plane) const;
    int planeLinesize(int plane) const;
    // Lets go of a decoder's planes that were never packed (a shown frame about to be reused).
    void releasePlanes();

    // The packed buffer (null when there is none) and its length in bytes; held planes are
    // packed first. Any thread, one at a time.
    std::uint8_t* pYUVBuffer() const;
    std::int64_t iYUVDataLen() const;
    // Makes the packed buffer `length` bytes long and answers it; 0 or less releases it.
    // A buffer of another length is released and a new, uninitialised one allocated.
    std::uint8_t* resizeYUVBuffer(std::int64_t length) {
        std::lock_guard lock(mutex_);
        owner_.reset();
        return yuv_.resize(length);
    }

    // Separate planes (never filled by the decoder).
    std::uint8_t* pYBuffer() const { return y_.bytes(); }
    std::int64_t iYDataLen() const { return y_.length(); }
    std::uint8_t* resizeYBuffer(std::int64_t length) { return y_.resize(length); }
    std::uint8_t* pUBuffer() const { return u_.bytes(); }
    std::int64_t iUDataLen() const { return u_.length(); }
    std::uint8_t* resizeUBuffer(std::int64_t length) { return u_.resize(length); }
    std::uint8_t* pVBuffer() const { return v_.bytes(); }
    std::int64_t iVDataLen() const { return v_.length(); }
    std::uint8_t* resizeVBuffer(std::int64_t length) { return v_.resize(length); }

private:
    void packHeldPlanes() const;

    mutable std::mutex mutex_;  // the held planes and their packing
    mutable KSFrameBuffer yuv_;
    KSFrameBuffer y_, u_, v_;
    mutable std::shared_ptr<const void> owner_;  // set while planes are held
    const std::uint8_t* planes_[3] = {};
    int linesizes_[3] = {};
};
