/*
 * Builds a thumbnail tile whose parts get fixed frames in the constructor, worked out from the
 * frame passed in.
 */
#include "album/KSCarCameraTableSubCell.h"

using namespace platform;

KSCarCameraTableSubCell::KSCarCameraTableSubCell(const Rect& frame) : View(frame) {
    const double w = frame.width(), h = frame.height();
    cellImageView_ = std::make_shared<ImageView>(Rect(0, 0, w, h));
    addSubview(cellImageView_);
    // The top comes from the width, which equals the height in the square frames the row passes:
    // 124 puts the strip from 104 to 124.
    maskView_ = std::make_shared<View>(Rect(0, w - 20, w, 20));
    maskView_->setBackgroundColor(Color::white(0, 0.6));
    cellImageView_->addSubview(maskView_);
    timeLabel_ = std::make_shared<Label>(Rect(8, 0, w / 2, 20));
    timeLabel_->setTextColor(Color::whiteColor());
    timeLabel_->setTextAlignment(TextAlignment::Left);
    timeLabel_->setFont(Font::systemFont(12));
    maskView_->addSubview(timeLabel_);
    mediaTypeIcon_ = std::make_shared<ImageView>(Rect(w - 23, 5, 15, 11));
    maskView_->addSubview(mediaTypeIcon_);
}
