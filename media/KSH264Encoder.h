#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Data.h"

class KSMediaPacket;
struct MediaInfo_t;

// Compresses packed I420 pictures (layout in KSVideoFrameYUV.h) into H.264 with libavcodec's
// libx264 encoder: 400 kbit/s, a key frame at most every `fps` x 10 pictures and at least 50
// apart, no B-frames. It is tuned for low latency, so every picture gives one packet at once.
// The parameter sets are kept out of the pictures (the encoder's extra data holds them), in
// the form the MP4 recorder writes; `getSPSPPS` puts them into a recording's description.
//
// Not thread-safe: one thread at a time uses an encoder.
class KSH264Encoder {
public:
    // An open encoder for pictures of width x height at fps pictures a second, or null when it
    // cannot be opened (sizes of 0 or less, odd sizes, a frame rate of 0 or less, no libx264).
    static std::unique_ptr<KSH264Encoder> initWithWidth(int width, int height, float fps);
    ~KSH264Encoder();
    KSH264Encoder(const KSH264Encoder&) = delete;
    KSH264Encoder& operator=(const KSH264Encoder&) = delete;

    // (Re)opens the encoder with the stored size and rate; false when that fails (it is then closed).
    bool setup();
    // Releases the encoder; later pictures give nothing until `setup` succeeds again.
    void close();
    bool isOpen() const;

    // Fills the description's parameter-set fields from the encoder's extra data, as the
    // decoder does from a stream. A null record or a closed encoder changes nothing.
    void getSPSPPS(MediaInfo_t* info) const;

    // One picture of exactly the packed I420 length of width x height: its packet (type 0 for a
    // key frame, 1 otherwise; position and duration 0), or null for a picture of another
    // length, a closed encoder, or no output. A key packet that begins with the whole extra
    // data has that prefix left out.
    std::shared_ptr<KSMediaPacket> encodeWithData(const std::uint8_t* bytes, std::size_t length);
    std::shared_ptr<KSMediaPacket> encodeWithData(const platform::Data& data) {
        return encodeWithData(data.data(), data.size());
    }

    int width() const { return width_; }
    int height() const { return height_; }
    float fps() const { return fps_; }

    // The settings the encoder opens with.
    static constexpr std::int64_t kBitRate = 400000;
    static constexpr int kMinKeyFrameInterval = 50;
    // Pictures between key frames at a frame rate: fps x 10, truncated.
    static int groupOfPictures(float fps) { return static_cast<int>(fps * 10); }

    // How many leading bytes of a packet are the parameter sets to leave out: the whole extra
    // data when a key packet begins with exactly those bytes, otherwise 0.
    static std::size_t parameterSetPrefixLength(bool key, const std::uint8_t* packet, std::size_t packetSize,
                                                const std::uint8_t* extra, std::size_t extraSize);

private:
    KSH264Encoder(int width, int height, float fps);

    struct Impl;
    std::unique_ptr<Impl> d_;
    int width_;
    int height_;
    float fps_;
};
