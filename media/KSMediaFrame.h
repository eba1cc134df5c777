#pragma once
#include <cstddef>

// The base of decoded frames travelling from the decoder's read thread through the frame
// queue to the present thread and on to the player. All times are in seconds. A frame belongs
// to one thread at a time; nothing here locks.
class KSMediaFrame {
public:
    // Kinds of frame, answered by the class and never set.
    static constexpr unsigned kTypeNone = 0;
    static constexpr unsigned kTypeAudio = 1;
    static constexpr unsigned kTypeVideo = 2;

    KSMediaFrame() = default;
    virtual ~KSMediaFrame() = default;
    KSMediaFrame(const KSMediaFrame&) = delete;
    KSMediaFrame& operator=(const KSMediaFrame&) = delete;

    virtual unsigned type() const { return kTypeNone; }
    // The bytes its samples or pixels take, for bounding a queue of frames by memory.
    virtual std::size_t byteSize() const { return 0; }

    // Presentation time: the decoded frame's best-effort time stamp times its stream's time base.
    double position() const { return position_; }
    void setPosition(double position) { position_ = position; }
    // How long the frame lasts.
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }

private:
    double position_ = 0.0;
    double duration_ = 0.0;
};
