#include "media/KSDecoderSeek.h"

#include <utility>

#include "media/KSFrameQueue.h"

namespace {

// A frame this far before a seek's target is one the seek passed over (a key frame before it).
constexpr double kSeekSlack = 0.001;

}  // namespace

void KSDecoderSeek::landed(double seconds) {
    giveBack();
    floor_ = seconds;
}

bool KSDecoderSeek::passOver(const std::shared_ptr<KSMediaFrame>& frame) {
    if (!floor_ || !(frame->position() < *floor_ - kSeekSlack)) {
        return false;
    }
    if (frame->type() == KSMediaFrame::kTypeVideo) {
        giveBack();
        passedOver_ = std::static_pointer_cast<KSVideoFrame>(frame);
    }
    return true;
}

std::optional<double> KSDecoderSeek::takeReturnPoint() {
    if (returnPoints_.empty()) {
        return std::nullopt;
    }
    const double point = returnPoints_.back();
    returnPoints_.pop_back();
    return point;
}

std::shared_ptr<KSVideoFrame> KSDecoderSeek::takePassedOver() { return std::exchange(passedOver_, nullptr); }

// Recycled as a shown picture is.
void KSDecoderSeek::giveBack() { frames_.recycle(std::exchange(passedOver_, nullptr)); }
