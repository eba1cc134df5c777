/*
 * Shows one picture over the cell's whole area; setImage is the single path that changes it, and
 * reuse takes the same path with null.
 */
#include "album/KSMediaDetailCollectionViewCell.h"

using namespace platform;

KSMediaDetailCollectionViewCell::KSMediaDetailCollectionViewCell(const Rect& frame) : CollectionViewCell(frame) {
    contentImageView_ = std::make_shared<ImageView>(Rect(0, 0, frame.width(), frame.height()));
    addSubview(contentImageView_);
}

void KSMediaDetailCollectionViewCell::setImage(PicturePtr image) {
    image_ = std::move(image);
    contentImageView_->setImage(image_);
    contentImageView_->setNeedsDisplay();
}

void KSMediaDetailCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    contentImageView_->setFrame(bounds());
}

void KSMediaDetailCollectionViewCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    // A recycled cell would otherwise show its former picture until a new one is set.
    setImage(nullptr);
}
