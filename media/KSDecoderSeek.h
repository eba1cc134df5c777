#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "media/KSMediaFrame.h"
#include "media/KSVideoFrame.h"

class KSFrameQueue;

// The decoder's seek part: what a seek leaves for the present loop, the seeks waiting for the
// input, and where seeks not yet served left from. Once a seek has landed, the frames before its
// target (from the key frame before it) are passed over unseen; the last picture so passed is
// kept, to be shown should the input end before any picture at the target (a seek to the very
// end), and goes back to the frame queue's recycled pictures once a picture shows or the next
// seek lands. A seek waiting for the input is counted while it waits, so that a read waiting for
// network bytes gives way to it.
//
// Each seek keeps where it left from (its return point) until a packet is read after it: should
// its target's bytes never come, playing goes back there, as if the seek had not been made. In a
// row of seeks not yet served (a drag), each left from the one before; a refused seek goes back to
// the newest point, and should that one's bytes not come either, to the one before, down to where
// playing stood before the row.
//
// Threads: the target and the kept picture belong to the present loop's pass lock (the present
// thread's passes, a seek landing); the return points, to the codecs' condition lock (a seek, the
// read thread's passes); the count of seeks waiting is thread-safe.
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
    // The read thread, before it takes the input: a seek that cut its wait for bytes short goes
    // first (it holds the input for microseconds), unless the decoder is `closing`.
    void giveWay(const std::atomic<bool>& closing) const {
        while (anyWaiting() && !closing) {
            std::this_thread::yield();
        }
    }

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
    // Pass lock. The kept picture when the input `ended` with the queue run dry before any
    // picture at the target (a seek to the very end): the last one before it is the target's.
    // Null otherwise, the picture still kept.
    std::shared_ptr<KSVideoFrame> takePictureForTheEnd(bool ended) { return ended ? takePassedOver() : nullptr; }
    // Pass lock. A picture shows: the one kept, if any, goes back.
    void pictureShown() { giveBack(); }

    // Condition lock. A seek leaves `from`: its return point, kept until it is served.
    void keepReturnPoint(double from) { returnPoints_.push_back(from); }
    // Condition lock. A packet was read: the seeks before it are served, their points forgotten.
    void served() { returnPoints_.clear(); }
    // Condition lock. The newest return point of the seeks not yet served, no longer kept; none
    // when every seek was served (or refused down to where playing stood).
    std::optional<double> takeReturnPoint();
    // Condition lock, on the read thread: the first read after seeks not yet served failed where
    // the newest one's target's bytes will never come. `goBack` moves the input to its return
    // point, as a seek there would (false: it could not). Where it went; none when no seek was
    // waiting to be served, or the input did not move.
    std::optional<double> refuse(const std::function<bool(double)>& goBack) {
        const std::optional<double> back = takeReturnPoint();
        return back && goBack(*back) ? back : std::nullopt;
    }

private:
    void giveBack();

    KSFrameQueue& frames_;
    std::atomic<int> waiting_{0};
    std::optional<double> floor_;
    std::shared_ptr<KSVideoFrame> passedOver_;
    std::vector<double> returnPoints_;  // oldest first
};
