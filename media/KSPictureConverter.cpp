/*
 * Decoded pictures go through libswscale at their own size, into planar 4:2:0 or packed RGB. Each
 * public conversion takes the lock, brings its scaler and buffer up to date with the picture, then
 * scales. The 4:2:0 result stays in a frame the converter owns, while the RGB result is copied out
 * into the caller's frame. A failed setup returns null, and the next call tries again.
 */
#include "media/KSPictureConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "media/KSVideoFrameRGB.h"

// Takes no lock, so no conversion may still be running when the converter is destroyed.
KSPictureConverter::~KSPictureConverter() { resetLocked(); }

void KSPictureConverter::interpolateOddRows(std::uint8_t* data, std::int64_t stride, std::int64_t rowBytes,
                                            std::int64_t rows) {
    // Only odd rows are written and only even rows read, so working in place is sound. With 4 rows
    // just row 1 changes: row 3 has none below it and stays as it is.
    for (std::int64_t y = 1; y + 1 < rows; y += 2) {
        const std::uint8_t* above = data + (y - 1) * stride;
        const std::uint8_t* below = data + (y + 1) * stride;
        std::uint8_t* row = data + y * stride;
        for (std::int64_t x = 0; x < rowBytes; ++x) {
            // The added 1 rounds halves up: 10 and 13 give 12. The sum is computed as int, so 255
            // + 255 + 1 does not wrap.
            row[x] = static_cast<std::uint8_t>((above[x] + below[x] + 1) / 2);
        }
    }
}

const AVFrame* KSPictureConverter::toYUV420(const AVFrame& pic) {
    std::lock_guard lock(mutex_);
    // The call may free the context passed in and return another, so its result must replace the
    // member.
    yuvContext_ = sws_getCachedContext(yuvContext_, pic.width, pic.height, static_cast<AVPixelFormat>(pic.format),
                                       pic.width, pic.height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                                       nullptr);
    if (!yuvContext_) {
        return nullptr;
    }
    // Only the size is compared, as the buffer's format is fixed; a new source format changes the
    // scaler alone.
    if (!yuvPicture_ || yuvPicture_->width != pic.width || yuvPicture_->height != pic.height) {
        av_frame_free(&yuvPicture_);
        yuvPicture_ = av_frame_alloc();
        if (!yuvPicture_) {
            return nullptr;
        }
        yuvPicture_->format = AV_PIX_FMT_YUV420P;
        yuvPicture_->width = pic.width;
        yuvPicture_->height = pic.height;
        if (av_frame_get_buffer(yuvPicture_, 0) < 0) {
            // Freeing also nulls the pointer, so the next call allocates afresh instead of using a
            // frame without planes.
            av_frame_free(&yuvPicture_);
            return nullptr;
        }
    }
    sws_scale(yuvContext_, pic.data, pic.linesize, 0, pic.height, yuvPicture_->data, yuvPicture_->linesize);
    return yuvPicture_;
}

bool KSPictureConverter::setupRGBScaler(int w, int h, int pixelFormat) {
    const auto fmt = static_cast<AVPixelFormat>(pixelFormat);
    // The pixel format is not tested here because the cached-context call rebuilds the scaler when
    // it differs.
    if (pictureValid_ && w == pictureWidth_ && h == pictureHeight_ && rgbContext_) {
        rgbContext_ = sws_getCachedContext(rgbContext_, w, h, fmt, w, h, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr,
                                           nullptr, nullptr);
        return rgbContext_ != nullptr;
    }
    sws_freeContext(rgbContext_);
    rgbContext_ = nullptr;
    if (pictureValid_) {
        av_freep(&picture_[0]);
    }
    // Alignment 1 leaves no padding between rows: a width of 5 gives a line size of 15 bytes.
    pictureValid_ = av_image_alloc(picture_, pictureLinesize_, w, h, AV_PIX_FMT_RGB24, 1) >= 0;
    if (!pictureValid_) {
        return false;
    }
    pictureWidth_ = w;
    pictureHeight_ = h;
    rgbContext_ = sws_getCachedContext(nullptr, w, h, fmt, w, h, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr,
                                       nullptr);
    return rgbContext_ != nullptr;
}

std::shared_ptr<KSVideoFrameRGB> KSPictureConverter::toRGB(const AVFrame& pic, std::shared_ptr<KSVideoFrameRGB> frame) {
    std::lock_guard lock(mutex_);
    if (!frame || !setupRGBScaler(pic.width, pic.height, pic.format)) {
        return nullptr;
    }
    sws_scale(rgbContext_, pic.data, pic.linesize, 0, pic.height, picture_, pictureLinesize_);
    const std::int64_t length = static_cast<std::int64_t>(pictureHeight_) * pictureLinesize_[0];
    std::uint8_t* out = frame->resizeRGBBuffer(length);
    if (!out) {
        return nullptr;
    }
    std::memcpy(out, picture_[0], static_cast<std::size_t>(length));
    frame->setILinesize(pictureLinesize_[0]);
    frame->setWidth(pictureWidth_);
    frame->setHeight(pictureHeight_);
    // Runs on the caller's copy, after the memcpy.
    if (pic.interlaced_frame) {
        interpolateOddRows(out, pictureLinesize_[0], static_cast<std::int64_t>(pictureWidth_) * 3, pictureHeight_);
    }
    return frame;
}

void KSPictureConverter::reset() {
    std::lock_guard lock(mutex_);
    resetLocked();
}

void KSPictureConverter::resetLocked() {
    sws_freeContext(rgbContext_);
    rgbContext_ = nullptr;
    if (pictureValid_) {
        // The planes share one allocation, so freeing the first pointer releases it all.
        av_freep(&picture_[0]);
        pictureValid_ = false;
    }
    sws_freeContext(yuvContext_);
    yuvContext_ = nullptr;
    av_frame_free(&yuvPicture_);
}
