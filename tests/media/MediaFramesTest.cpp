/*
 * Feeds hand-made bytes to the frame, packet and stream-description types and checks exact bytes,
 * lengths and flags on the way out, with no decoder or window involved. Picture tests build planes
 * whose rows are wider than the picture, let a frame or view pack them, and look for padding that
 * slipped through. The MediaInfo_t tests cover fixed-size fields: what fits, what is refused, and
 * what a refused call leaves behind. The last test goes through the view interface, where the
 * picture size has to be set before the draw.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "media/KSAudioFrame.h"
#include "media/KSMediaPacket.h"
#include "media/KSRenderViewInterface.h"
#include "media/KSVideoFrameRGB.h"
#include "media/KSVideoFrameYUV.h"
#include "media/MediaInfo_t.h"
#include "platform/Image.h"

namespace {

// Both video classes answer type 2, so code that handles a video frame needs format() to tell
// planar YUV (0) from RGB (1).
TEST(MediaFramesTest, KindsAreAnsweredByTheClass) {
    KSMediaFrame base;
    KSAudioFrame audio;
    KSVideoFrameYUV yuv;
    KSVideoFrameRGB rgb;
    EXPECT_EQ(base.type(), 0u);
    EXPECT_EQ(audio.type(), 1u);
    EXPECT_EQ(yuv.type(), 2u);
    EXPECT_EQ(rgb.type(), 2u);
    EXPECT_EQ(yuv.format(), 0u);
    EXPECT_EQ(rgb.format(), 1u);
    EXPECT_EQ(yuv.pYUVBuffer(), nullptr) << "a new frame owns no buffer";
    EXPECT_EQ(yuv.iYUVDataLen(), 0);
    EXPECT_EQ(yuv.pYBuffer(), nullptr);
}

// Packed I420 of a picture whose rows carry padding, as the decoder's pictures do.
struct Planes {
    std::vector<std::uint8_t> y, u, v;
    // Bytes from one row's start to the next, in the order y, u, v; these are strides, not picture
    // widths.
    int linesizes[3];
    // Each stride must be at least the plane's row width: the fills below write a full row from
    // each row start, so a shorter stride would run past the end of the vector on the last row.
    Planes(int w, int h, int lumaStride, int chromaStride) : linesizes{lumaStride, chromaStride, chromaStride} {
        // Chroma has half the rows, rounded up, so a height of 3 gives 2 chroma rows and the odd
        // last luma row still has colour.
        const int ch = (h + 1) / 2;
        y.assign(static_cast<std::size_t>(lumaStride) * h, 0xEE);  // padding bytes stay 0xEE
        u.assign(static_cast<std::size_t>(chromaStride) * ch, 0xEE);
        v.assign(static_cast<std::size_t>(chromaStride) * ch, 0xEE);
        // Row values run from 16 to 215 and then repeat, so picture bytes never equal the padding
        // value 0xEE (238). Row 359, for example, holds 16 + 159 = 175.
        for (int r = 0; r < h; ++r) std::memset(&y[static_cast<std::size_t>(r) * lumaStride], 16 + r % 200, static_cast<std::size_t>(w));
        // Each chroma plane gets one constant, 100 or 200, so a plane that starts one byte early
        // or late shows at its border.
        for (int r = 0; r < ch; ++r) {
            std::memset(&u[static_cast<std::size_t>(r) * chromaStride], 100, static_cast<std::size_t>((w + 1) / 2));
            std::memset(&v[static_cast<std::size_t>(r) * chromaStride], 200, static_cast<std::size_t>((w + 1) / 2));
        }
    }
};

// Checks the static size arithmetic against worked numbers, then fills a real frame and probes the
// first and last byte of each plane at those offsets.
TEST(MediaFramesTest, PackedLayoutArithmetic) {
    struct Case {
        int w, h, lumaStride, chromaStride;
        std::int64_t length, cb, cr;
    };
    // For 640 x 360, luma takes 230400 bytes and each chroma plane 320 x 180 = 57600, so cr starts
    // at 288000 and the total is 345600. For 5 x 3, luma takes 15 and chroma 3 x 2 = 6 each, which
    // gives 15, 21 and a total of 27. Strides do not enter these figures.
    const Case cases[] = {
        {640, 360, 640, 320, 345600, 230400, 288000},
        {1280, 720, 1344, 672, 1382400, 921600, 1152000},  // chroma rows padded to 672 bytes
        {1920, 1080, 1920, 960, 3110400, 2073600, 2592000},
        {5, 3, 32, 32, 15 + 2 * 3 * 2, 15, 21},             // odd sizes round the chroma planes up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(KSVideoFrameYUV::packedLength(c.w, c.h), c.length);
        EXPECT_EQ(KSVideoFrameYUV::cbOffset(c.w, c.h), c.cb);
        EXPECT_EQ(KSVideoFrameYUV::crOffset(c.w, c.h), c.cr);
        Planes p(c.w, c.h, c.lumaStride, c.chromaStride);
        const std::uint8_t* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
        KSVideoFrameYUV f;
        // Fatal on purpose, like the length check after it: the byte probes below index the buffer
        // up to c.length - 1.
        ASSERT_TRUE(f.fillFromPlanes(planes, p.linesizes, c.w, c.h));
        ASSERT_EQ(f.iYUVDataLen(), c.length);
        EXPECT_EQ(f.width(), c.w);
        EXPECT_EQ(f.height(), c.h);
        const std::uint8_t* b = f.pYUVBuffer();
        EXPECT_EQ(b[0], 16);
        EXPECT_EQ(b[c.cb - 1], 16 + (c.h - 1) % 200) << "last luma byte, no padding copied";
        EXPECT_EQ(b[c.cb], 100);
        EXPECT_EQ(b[c.cr - 1], 100);
        EXPECT_EQ(b[c.cr], 200);
        EXPECT_EQ(b[c.length - 1], 200);
        // The assertion is fatal so that a leak stops at its first byte; otherwise a large picture
        // could print a failure for a great many bytes.
        for (std::int64_t i = 0; i < c.length; ++i) {
            ASSERT_NE(b[i], 0xEE) << "padding leaked in at byte " << i;
        }
    }
}

// Follows one frame through equal, smaller and refused fills, so each step depends on the state
// the previous one left.
TEST(MediaFramesTest, RefillingKeepsABufferOfTheSameLength) {
    Planes p(64, 32, 64, 32);
    const std::uint8_t* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
    KSVideoFrameYUV f;
    ASSERT_TRUE(f.fillFromPlanes(planes, p.linesizes, 64, 32));
    const std::uint8_t* first = f.pYUVBuffer();
    ASSERT_TRUE(f.fillFromPlanes(planes, p.linesizes, 64, 32));
    EXPECT_EQ(f.pYUVBuffer(), first) << "same size, same buffer";
    // The smaller picture must bring the reported length down to 32 * 16 * 3 / 2 = 768; a length
    // left at 3072 would make readers take stale bytes for picture.
    Planes q(32, 16, 32, 16);
    const std::uint8_t* small[3] = {q.y.data(), q.u.data(), q.v.data()};
    ASSERT_TRUE(f.fillFromPlanes(small, q.linesizes, 32, 16));
    EXPECT_EQ(f.iYUVDataLen(), 32 * 16 * 3 / 2);
    // Two kinds of bad input: a null plane in the middle and a width of zero. Both have to be
    // turned down before the frame changes, which the length of 768 afterwards confirms.
    const std::uint8_t* missing[3] = {p.y.data(), nullptr, p.v.data()};
    EXPECT_FALSE(f.fillFromPlanes(missing, p.linesizes, 64, 32));
    EXPECT_FALSE(f.fillFromPlanes(planes, p.linesizes, 0, 32));
    EXPECT_EQ(f.iYUVDataLen(), 32 * 16 * 3 / 2) << "a refused fill leaves the frame alone";
    // A length of zero lets the buffer go, and the frame again answers null as a new one does.
    f.resizeYUVBuffer(0);
    EXPECT_EQ(f.pYUVBuffer(), nullptr);
}

TEST(MediaFramesTest, RgbImageLeavesOutRowPadding) {
    KSVideoFrameRGB f;
    f.setWidth(2);
    f.setHeight(2);
    f.setILinesize(8);  // 6 bytes of picture, 2 of padding
    // Two rows of 8 bytes make 16; the buffer length counts the padding as well as the picture.
    std::uint8_t* b = f.resizeRGBBuffer(16);
    ASSERT_TRUE(b);
    // The 9s are the padding. The second row starts at index 8, so an image built without regard
    // to the stride would give (9, 9, 0) for pixel (0, 1) instead of blue. Alpha is not in the
    // data; the image supplies 255.
    const std::uint8_t bytes[16] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 10, 20, 30, 9, 9};
    std::memcpy(b, bytes, 16);
    auto image = f.asImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_EQ(image->pixel(0, 0), (platform::Image::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(1, 0), (platform::Image::RGBA{0, 255, 0, 255}));
    EXPECT_EQ(image->pixel(0, 1), (platform::Image::RGBA{0, 0, 255, 255}));
    EXPECT_EQ(image->pixel(1, 1), (platform::Image::RGBA{10, 20, 30, 255}));

    // A row of 2 pixels needs 2 * 3 = 6 bytes, so with 5 the rows would overlap.
    f.setILinesize(5);  // shorter than a row: no picture
    EXPECT_FALSE(f.asImage());
    KSVideoFrameRGB empty;
    EXPECT_FALSE(empty.asImage());
}

TEST(MediaFramesTest, PacketFields) {
    KSMediaPacket p;
    p.setType(KSMediaPacket::kTypeAAC);
    p.setData({1, 2, 3});
    // An AAC frame commonly carries 1024 samples, which at 44100 Hz is about 0.0232 seconds.
    p.setDuration(1024.0 / 44100);
    p.setPosition(7);
    EXPECT_EQ(p.type(), 3u);
    EXPECT_EQ(p.data().size(), 3u);
    EXPECT_EQ(p.position(), 7);
}

TEST(MediaInfoTest, ParameterSetsFromStartCodeExtradata) {
    // Two units, each behind a four-byte start code. The first byte of a unit holds its type in
    // the low five bits: 0x67 gives 7, a sequence parameter set, and 0x68 gives 8, a picture
    // parameter set. The stored lengths of 5 and 4 leave the start codes out.
    const std::vector<std::uint8_t> extra = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xAA, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
    MediaInfo_t info;
    EXPECT_TRUE(info.fillParameterSets(extra.data(), extra.size()));
    EXPECT_EQ(info.spsLen, 5);
    EXPECT_EQ(info.ppsLen, 4);
    EXPECT_EQ(info.szSps[0], 0x67);
    EXPECT_EQ(info.szSps[4], 0xAA);
    EXPECT_EQ(info.szPps[0], 0x68);
    EXPECT_EQ(info.szPps[3], 0x80);

    // One start code only: the lengths stay as they were.
    const std::vector<std::uint8_t> one = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E};
    // The return value decides whether the field can be used: here spsLen still reads 5 from the
    // first fill although the bytes are gone.
    EXPECT_FALSE(info.fillParameterSets(one.data(), one.size()));
    EXPECT_EQ(info.spsLen, 5);
    EXPECT_EQ(info.szSps[0], 0) << "the field is zeroed";

    // A parameter set that does not fit 64 bytes is refused, not cut.
    std::vector<std::uint8_t> big = {0, 0, 0, 1};
    // The first set is 70 bytes long and the second only 2. The second would fit, yet both lengths
    // end at 0, so a half-filled pair is not left behind.
    big.insert(big.end(), 70, 0x67);
    big.insert(big.end(), {0, 0, 0, 1, 0x68, 0x01});
    EXPECT_FALSE(info.fillParameterSets(big.data(), big.size()));
    EXPECT_EQ(info.spsLen, 0);
    EXPECT_EQ(info.ppsLen, 0);
    EXPECT_FALSE(info.fillParameterSets(nullptr, 0));
}

// The two bytes pack 5 bits of object type (2, AAC LC), 4 bits of rate index and 4 bits of channel
// count. 44100 Hz has index 4, so stereo gives 00010 0100 0010 000, or 0x12 0x10. The rate 7000
// has no index of its own and yields the same bytes as 8000.
TEST(MediaInfoTest, AacConfiguration) {
    struct Case {
        int rate, channels;
        std::uint8_t b0, b1;
    };
    const Case cases[] = {{44100, 2, 0x12, 0x10}, {8000, 1, 0x15, 0x88}, {48000, 2, 0x11, 0x90}, {96000, 1, 0x10, 0x08},
                          {7000, 1, 0x15, 0x88}};
    for (const Case& c : cases) {
        MediaInfo_t info;
        EXPECT_TRUE(info.fillAacInfo(nullptr, 0, c.rate, c.channels));
        EXPECT_EQ(info.aacInfoLen, 2);
        EXPECT_EQ(info.szAacInfo[0], c.b0) << c.rate;
        EXPECT_EQ(info.szAacInfo[1], c.b1) << c.rate;
    }
    MediaInfo_t info;
    // These bytes say index 7, 22050 Hz, while the arguments say 44100. A result of 0x13 rather
    // than 0x12 shows that the given bytes were copied and not computed.
    const std::uint8_t asc[2] = {0x13, 0x90};
    EXPECT_TRUE(info.fillAacInfo(asc, 2, 44100, 2));
    EXPECT_EQ(info.szAacInfo[0], 0x13) << "the codec's own configuration wins";
    // Nine bytes are refused, and the length falls from 2 to 0, so the earlier configuration does
    // not pass for the new one.
    const std::uint8_t nine[9] = {};
    EXPECT_FALSE(info.fillAacInfo(nine, 9, 44100, 2));
    EXPECT_EQ(info.aacInfoLen, 0);
}

// The longest accepted path has 1023 characters, which with the terminator makes 1024 bytes. A
// refused path leaves an empty string, not a shortened one that could name another file.
TEST(MediaInfoTest, FilePathMustFitWithItsTerminator) {
    MediaInfo_t info;
    EXPECT_TRUE(info.setFilePath(std::string(1023, 'a')));
    EXPECT_EQ(std::strlen(info.szFilePath), 1023u);
    EXPECT_FALSE(info.setFilePath(std::string(1024, 'a')));
    EXPECT_EQ(info.szFilePath[0], '\0');
    // The explicit length of 3 keeps the zero byte inside the string. Stored as a C string it
    // would read as just "a", a different path, so it is refused.
    EXPECT_FALSE(info.setFilePath(std::string("a\0b", 3)));
    EXPECT_TRUE(info.setFilePath("/tmp/clip.mp4"));
    EXPECT_STREQ(info.szFilePath, "/tmp/clip.mp4");
}

}  // namespace

// A view that only draws packed pictures: the default drawPlanes packs the decoder's padded
// planes for it and sizes it to the picture first.
TEST(MediaFramesTest, DefaultDrawPlanesPacksPaddedPlanesAtThePictureSize) {
    // drawView receives a bare pointer, so this view works out how many bytes to read from the
    // size it was last given. That makes setDataSize before drawView a requirement on drawPlanes.
    struct PackedView : KSRenderViewInterface {
        int w = 0, h = 0;
        std::vector<std::uint8_t> last;
        void setDataSize(int width, int height) override { w = width, h = height; }
        void getDataSize(int& width, int& height) const override { width = w, height = h; }
        void setLayerScale(float) override {}
        // Copies the bytes, so the comparison later does not depend on how long the packed buffer
        // lives.
        void drawView(const std::uint8_t* yuv) override { last.assign(yuv, yuv + KSVideoFrameYUV::packedLength(w, h)); }
        bool isDrawing() const override { return true; }
    } view;
    const int stride = 8;  // wider than every row, padding filled with 0xEE
    std::vector<std::uint8_t> y(stride * 3, 0xEE), cb(stride * 2, 0xEE), cr(stride * 2, 0xEE);
    for (int row = 0; row < 3; ++row) {
        // The value encodes the position: 21 is row 2, column 1. A skipped or shifted row is then
        // visible in the result.
        for (int x = 0; x < 3; ++x) y[static_cast<std::size_t>(row * stride + x)] = static_cast<std::uint8_t>(10 * row + x);
    }
    for (int row = 0; row < 2; ++row) {
        // A 3 x 3 picture has 2 x 2 chroma planes, numbered from 100 for cb and from 200 for cr so
        // that swapped planes would show.
        for (int x = 0; x < 2; ++x) {
            cb[static_cast<std::size_t>(row * stride + x)] = static_cast<std::uint8_t>(100 + 2 * row + x);
            cr[static_cast<std::size_t>(row * stride + x)] = static_cast<std::uint8_t>(200 + 2 * row + x);
        }
    }
    const std::uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const int linesizes[3] = {stride, stride, stride};
    view.drawPlanes(planes, linesizes, 3, 3);
    EXPECT_EQ(view.w, 3);
    EXPECT_EQ(view.h, 3);
    // 9 luma bytes, then 4 of cb and 4 of cr: 17 in all, with no 0xEE among them.
    const std::vector<std::uint8_t> packed = {0, 1, 2, 10, 11, 12, 20, 21, 22, 100, 101, 102, 103, 200, 201, 202, 203};
    EXPECT_EQ(view.last, packed);
    // A missing plane draws nothing.
    view.last.clear();
    const std::uint8_t* const missing[3] = {y.data(), nullptr, cr.data()};
    view.drawPlanes(missing, linesizes, 3, 3);
    EXPECT_TRUE(view.last.empty());
}
