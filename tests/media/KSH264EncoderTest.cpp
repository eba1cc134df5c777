/*
 * Exercises KSH264Encoder from outside: which sizes, rates and buffers it refuses, what its
 * packets look like, and how it behaves when closed and opened again. The central test encodes 30
 * pictures with the shared fixtures and gives the packets, with the parameter sets from the media
 * record, to libavcodec, which shows that sets and packets belong to one stream. The last test
 * needs no encoder, as it calls the static prefix check on hand-made bytes.
 */
#include "media/KSH264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KSMp4WriterFixtures.h"
#include "media/KSMediaPacket.h"
#include "media/MediaInfo_t.h"

namespace {

struct Decoded {
    int pictures = 0;
    int width = 0, height = 0;
    int firstLuma = -1;  // top-left luma of the first picture
};

// Decodes packets in start-code form with libavcodec, the parameter sets given as extra data.
Decoded decode(const MediaInfo_t& info, const std::vector<std::shared_ptr<KSMediaPacket>>& packets) {
    Decoded out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // The record holds bare parameter sets, so each gets a four-byte start code here, which gives
    // the decoder extra data in the same form as the packets.
    platform::Data extra = {0, 0, 0, 1};
    extra.insert(extra.end(), info.szSps, info.szSps + info.spsLen);
    extra.insert(extra.end(), {0, 0, 0, 1});
    extra.insert(extra.end(), info.szPps, info.szPps + info.ppsLen);
    // The codec context owns this buffer and frees it with av_free, so it must come from FFmpeg's
    // allocator. The zeroed padding is needed because the bitstream reader may read beyond the
    // last byte; extradata_size leaves the padding out.
    c->extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(c->extradata, extra.data(), extra.size());
    c->extradata_size = static_cast<int>(extra.size());
    EXPECT_GE(avcodec_open2(c, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (out.pictures++ == 0) {
                out.width = frame->width;
                out.height = frame->height;
                out.firstLuma = frame->data[0][0];
            }
            av_frame_unref(frame);
        }
    };
    for (const auto& p : packets) {
        av_new_packet(pkt, static_cast<int>(p->data().size()));
        std::memcpy(pkt->data, p->data().data(), p->data().size());
        EXPECT_GE(avcodec_send_packet(c, pkt), 0);
        av_packet_unref(pkt);
        receive();
    }
    // A null packet puts the decoder into draining mode, which releases pictures it still holds
    // back. Without it the count could fall short of the number of packets sent.
    avcodec_send_packet(c, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    return out;
}

bool startsWithStartCode(const platform::Data& d) {
    return d.size() > 4 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || (d[2] == 0 && d[3] == 1));
}

}  // namespace

// The last case fails on its odd width alone: 4:2:0 chroma has half the luma width, and 641 does
// not halve.
TEST(KSH264EncoderTest, RefusesSizesAndRatesItCannotEncode) {
    struct Case {
        int width, height;
        float fps;
    } cases[] = {{0, 360, 25}, {640, 0, 25}, {-2, 360, 25}, {640, 360, 0}, {640, 360, -25}, {641, 360, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
        EXPECT_EQ(KSH264Encoder::initWithWidth(c.width, c.height, c.fps), nullptr);
    }
}

// A packed 640 x 360 picture takes 640 * 360 = 230400 luma bytes plus 115200 for the two chroma
// planes, 345600 in total. One byte less or more is refused, and so is a null pointer with the
// right length.
TEST(KSH264EncoderTest, AcceptsOnlyPicturesOfItsPackedSize) {
    auto encoder = KSH264Encoder::initWithWidth(640, 360, 25);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(KSH264Encoder::groupOfPictures(25), 250);
    // Ten seconds of pictures with the fraction cut off: 29.97 * 10 = 299.7 gives 299, not 300.
    EXPECT_EQ(KSH264Encoder::groupOfPictures(29.97f), 299);
    EXPECT_EQ(encoder->encodeWithData(platform::Data(345599, 16)), nullptr);
    EXPECT_EQ(encoder->encodeWithData(platform::Data(345601, 16)), nullptr);
    EXPECT_EQ(encoder->encodeWithData(platform::Data()), nullptr);
    EXPECT_EQ(encoder->encodeWithData(nullptr, 345600), nullptr);
    EXPECT_NE(encoder->encodeWithData(platform::Data(345600, 16)), nullptr);
}

TEST(KSH264EncoderTest, OutputDecodesBackToTheSizeAndFrameCount) {
    constexpr int kPictures = 30;
    auto clip = recorder_test::encodeVideo(320, 240, 25, kPictures);
    ASSERT_EQ(clip.packets.size(), static_cast<std::size_t>(kPictures)) << "one packet per picture";
    EXPECT_EQ(clip.packets[0]->type(), KSMediaPacket::kTypeH264KeyFrame);
    for (std::size_t i = 1; i < clip.packets.size(); ++i) {
        EXPECT_EQ(clip.packets[i]->type(), KSMediaPacket::kTypeH264Frame) << i;
        EXPECT_EQ(clip.packets[i]->position(), 0);
    }
    ASSERT_GT(clip.info.spsLen, 3);
    ASSERT_GT(clip.info.ppsLen, 0);
    // The low five bits of the NAL header are the unit type, so 0x67 gives 7 and 0x68 gives 8.
    EXPECT_EQ(clip.info.szSps[0] & 0x1F, 7) << "a sequence parameter set";
    EXPECT_EQ(clip.info.szPps[0] & 0x1F, 8) << "a picture parameter set";
    // The key packet does not begin with the parameter sets, so nothing was cut from it.
    EXPECT_TRUE(startsWithStartCode(clip.packets[0]->data()));

    Decoded decoded = decode(clip.info, clip.packets);
    EXPECT_EQ(decoded.pictures, kPictures);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    EXPECT_NEAR(decoded.firstLuma, 16, 6) << "the pattern's dark corner";
}

TEST(KSH264EncoderTest, ClosedEncoderGivesNothingAndLeavesTheRecordAlone) {
    auto encoder = KSH264Encoder::initWithWidth(64, 48, 30);
    ASSERT_TRUE(encoder);
    encoder->close();
    EXPECT_FALSE(encoder->isOpen());
    // Recognisable values that a closed encoder must leave in place; the null call checks that it
    // copes without a record.
    MediaInfo_t info{};
    info.spsLen = 5;
    info.szSps[0] = 0xAB;
    encoder->getSPSPPS(&info);
    encoder->getSPSPPS(nullptr);
    EXPECT_EQ(info.spsLen, 5);
    EXPECT_EQ(info.szSps[0], 0xAB);
    EXPECT_EQ(encoder->encodeWithData(recorder_test::patternPicture(64, 48, 0)), nullptr);
    // Opening again starts a new stream with a key frame.
    ASSERT_TRUE(encoder->setup());
    auto packet = encoder->encodeWithData(recorder_test::patternPicture(64, 48, 0));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type(), KSMediaPacket::kTypeH264KeyFrame);
}

TEST(KSH264EncoderTest, ParameterSetsAreLeftOutOnlyWhereAKeyPacketBeginsWithAllOfThem) {
    const std::vector<std::uint8_t> extra = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce};
    std::vector<std::uint8_t> withPrefix = extra;
    withPrefix.insert(withPrefix.end(), {0, 0, 0, 1, 0x65, 0x88});
    // The first six bytes are one start code and its set. With the next start code added, the
    // packet matches the extra data up to index 9 and differs at index 10, 0x65 against 0x68.
    std::vector<std::uint8_t> partial(extra.begin(), extra.begin() + 6);
    partial.insert(partial.end(), {0, 0, 0, 1, 0x65, 0x88});
    std::vector<std::uint8_t> changedLastByte = withPrefix;
    // Index 11 turns from 0xce into 0x31, which a comparison stopping one byte early would miss.
    changedLastByte[extra.size() - 1] ^= 0xff;
    const std::vector<std::uint8_t> shorter(extra.begin(), extra.end() - 1);
    struct Case {
        const char* name;
        bool key;
        const std::vector<std::uint8_t>* packet;
        std::size_t expected;
    } cases[] = {
        {"key packet beginning with the whole extra data", true, &withPrefix, extra.size()},
        {"the same bytes in a non-key packet", false, &withPrefix, 0},
        {"key packet beginning with only part of it", true, &partial, 0},
        {"key packet differing in the prefix's last byte", true, &changedLastByte, 0},
        {"key packet shorter than the extra data", true, &shorter, 0},
        {"key packet that is exactly the extra data", true, &extra, extra.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KSH264Encoder::parameterSetPrefixLength(c.key, c.packet->data(), c.packet->size(), extra.data(),
                                                          extra.size()),
                  c.expected);
    }
    EXPECT_EQ(KSH264Encoder::parameterSetPrefixLength(true, withPrefix.data(), withPrefix.size(), extra.data(), 0), 0u)
        << "no extra data, nothing to leave out";
    EXPECT_EQ(KSH264Encoder::parameterSetPrefixLength(true, nullptr, 0, extra.data(), extra.size()), 0u);
}
