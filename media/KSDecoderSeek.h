#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "media/KSMediaFrame.h"
#include "media/KSVideoFrame.h"

class KSFrameQueue;

// The decoder's seek part: what a seek leaves for the present loop, the seeks waiting for the
// input, and where seeks not yet served left from. Once a seek has landed, the frames before its
// target (from the key frame before it) are passed over unseen; the last picture so passed is
// kept, to be shown should the input end before any picture at the target (a seek to the very
// end), and goes back to the frame queue's recycled pictures once a picture shows or the next
// seek lands. A seek waiting for the input is counted while it waits, so that a read waiting for
// network bytes gives way to it. Where playing stood before a row of seeks is kept until a packet
// is read after them: should their target's bytes never come, playing goes back there.
//
// Threads: the target and the kept picture belong to the present loop's pass lock (the present
// thread's passes, a seek landing); where seeks left from, to the codecs' condition lock (a
// seek, the read thread's passes); the count of seeks waiting is thread-safe.
class KSDecoderSeek {
public:
    explicit KSDecoderSeek(KSFrameQueue& frames) : frames_(frames) {}
    KSDecoderSeek(const KSDecoderSeek&) = delete;
    KSDecoderSeek& operator=(const KSDecoderSeek&) = delete;

    // A seek counted as waiting for the input while this lives.
    class Waiting {
    public:
        explicit Waiting(std::atomic<int>& count) : count_(count) { ++count_; }
        ~Waiting() { --count_; }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        std::atomic<int>& count_;
    };
    // Thread-safe.
    [[nodiscard]] Waiting waitForInput() { return Waiting(waiting_); }
    // Thread-safe. Whether a seek waits for the input now.
    bool anyWaiting() const { return waiting_.load() > 0; }

    // Pass lock. A seek to `seconds` has landed (the queue emptied): the picture kept from the
    // last one goes back, and frames before `seconds` are passed over from now on.
    void landed(double seconds);
    // Pass lock. Whether the frame lies before the last seek's target, passed over; a picture that
    // does is kept, the one kept before it going back.
    bool passOver(const std::shared_ptr<KSMediaFrame>& frame);
    // Pass lock. Whether a passed-over picture is kept.
    bool holdsPassedOver() const { return passedOver_ != nullptr; }
    // Pass lock. The kept picture, no longer kept (null when none).
    std::shared_ptr<KSVideoFrame> takePassedOver();
    // Pass lock. A picture shows: the one kept, if any, goes back.
    void pictureShown() { giveBack(); }

    // Condition lock. A seek leaves `from`, unless an earlier seek not yet served left already.
    void leaving(double from) {
        if (!origin_) origin_ = from;
    }
    // Condition lock. A packet was read: the seeks before it are served.
    void served() { origin_.reset(); }
    // Condition lock. Where the seeks not yet served left from, no longer kept; none when every
    // seek was served.
    std::optional<double> takeOrigin() { return std::exchange(origin_, std::nullopt); }

private:
    void giveBack();

    KSFrameQueue& frames_;
    std::atomic<int> waiting_{0};
    std::optional<double> floor_;
    std::shared_ptr<KSVideoFrame> passedOver_;
    std::optional<double> origin_;
};
