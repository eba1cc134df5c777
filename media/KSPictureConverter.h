#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

struct AVFrame;
struct SwsContext;
class KSVideoFrameRGB;

// Converts decoded pictures whose layout the consumers do not take: to planar 4:2:0 for YUV
// frames (the decoder's own 4:2:0 planes never come here), and to packed RGB for RGB frames and
// snapshots. Scalers and their picture buffers are kept while the picture size holds.
//
// Threads: the decode thread converts every picture; a snapshot converts the latest one on the
// caller's thread; closing releases everything. Its own lock keeps these apart.
class KSPictureConverter {
public:
    KSPictureConverter() = default;
    ~KSPictureConverter();
    KSPictureConverter(const KSPictureConverter&) = delete;
    KSPictureConverter& operator=(const KSPictureConverter&) = delete;

    // The picture in planar 4:2:0 in a buffer of the converter's (valid until the next call
    // from the decode thread); null when no scaler can be made.
    const AVFrame* toYUV420(const AVFrame& picture);
    // The picture in packed RGB, written into `frame` (its size and line size set, odd rows of an
    // interlaced picture interpolated); null when no scaler or buffer can be made.
    std::shared_ptr<KSVideoFrameRGB> toRGB(const AVFrame& picture, std::shared_ptr<KSVideoFrameRGB> frame);
    // Lets go of the scalers and buffers.
    void reset();

    // Replaces each odd row (between two rows) by the mean of its neighbours: a cheap
    // de-interlace for pictures whose fields were coded separately.
    static void interpolateOddRows(std::uint8_t* data, std::int64_t stride, std::int64_t rowBytes, std::int64_t rows);

private:
    bool setupRGBScaler(int w, int h, int pixelFormat);
    void resetLocked();

    std::mutex mutex_;
    SwsContext* rgbContext_ = nullptr;  // pictures to RGB
    std::uint8_t* picture_[4] = {};
    int pictureLinesize_[4] = {};
    bool pictureValid_ = false;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    SwsContext* yuvContext_ = nullptr;  // pictures of other layouts to planar 4:2:0
    AVFrame* yuvPicture_ = nullptr;
};
