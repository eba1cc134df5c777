#pragma once
#include <cstdint>

#include "platform/Data.h"

// One compressed unit on its way to the MP4 recorder: made by the decoder's recording path
// (and by the H.264 encoder), consumed by the recorder.
class KSMediaPacket {
public:
    static constexpr unsigned kTypeH264KeyFrame = 0;
    static constexpr unsigned kTypeH264Frame = 1;   // 1 or 2: another H.264 frame
    static constexpr unsigned kTypeH264Frame2 = 2;
    static constexpr unsigned kTypeAAC = 3;

    unsigned type() const { return type_; }
    void setType(unsigned type) { type_ = type; }
    // The compressed bytes as the library delivered them.
    const platform::Data& data() const { return data_; }
    platform::Data& data() { return data_; }
    void setData(platform::Data data) { data_ = std::move(data); }
    // Seconds; set for AAC packets (packet duration x audio time base), 0 otherwise.
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }
    // Whole seconds: the time stamp times the time base, truncated toward zero.
    std::int64_t position() const { return position_; }
    void setPosition(std::int64_t position) { position_ = position; }

private:
    unsigned type_ = kTypeH264KeyFrame;
    platform::Data data_;
    double duration_ = 0.0;
    std::int64_t position_ = 0;
};
