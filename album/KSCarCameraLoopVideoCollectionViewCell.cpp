/*
 * Draws one loop video in the album grid. The constructor builds a fixed view tree, with cover,
 * mark and strip all inside the picture view, and layoutSubviews sizes it from the cell's bounds.
 * setVideoDetail fills it in two steps: the marks and the time text at once, the cropped picture
 * and the strip when the thumbnail has loaded.
 */
#include "album/KSCarCameraLoopVideoCollectionViewCell.h"

#include <algorithm>

#include "foundation/ui/UIImageViewKSWebImage.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
constexpr double kLoopStrip = 20;
}

KSCarCameraLoopVideoCollectionViewCell::KSCarCameraLoopVideoCollectionViewCell(const Rect& frame)
    : CollectionViewCell(frame) {
    cellImageView_ = std::make_shared<ImageView>();
    cellImageView_->setClipsToBounds(true);
    contentView().addSubview(cellImageView_);

    selectCover_ = std::make_shared<View>();
    selectCover_->setBackgroundColor(Color::white(1, 0.3));
    selectCover_->setHidden(true);
    cellImageView_->addSubview(selectCover_);

    selectMark_ = std::make_shared<ImageView>(Picture::named("camera_video_selected"));
    selectMark_->setHidden(true);
    cellImageView_->addSubview(selectMark_);

    maskView_ = std::make_shared<KSBottomMaskView>(Rect(0, 0, 0, kLoopStrip));
    maskView_->setHidden(true);
    cellImageView_->addSubview(maskView_);

    timeLabel_ = std::make_shared<Label>();
    timeLabel_->setTextColor(Color::whiteColor());
    timeLabel_->setTextAlignment(TextAlignment::Left);
    timeLabel_->setFont(Font::systemFont(12));
    maskView_->addSubview(timeLabel_);
}

void KSCarCameraLoopVideoCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    cellImageView_->setFrame({0, 0, w, h});
    selectCover_->setFrame({0, 0, w, h});
    // A mark without a picture gets size zero instead of a read through null.
    const Size m = selectMark_->image() ? selectMark_->image()->size() : Size{0, 0};
    selectMark_->setFrame({w - 5 - m.width, 5, m.width, m.height});
    maskView_->setFrame({0, h - kLoopStrip, w, kLoopStrip});
    timeLabel_->setFrame({5, 0, w - 5, kLoopStrip});
}

// A 1920 x 1080 picture in a square cell gives width min(1 x 1080, 1920) = 1080 and x = (1920 -
// 1080) / 2 = 420. A zero or negative size returns the whole picture, which also keeps a zero cell
// height out of the division.
Rect KSCarCameraLoopVideoCollectionViewCell::cropRectFor(Size picture, Size cell) {
    if (picture.width <= 0 || picture.height <= 0 || cell.width <= 0 || cell.height <= 0) return {0, 0, picture.width, picture.height};
    const double width = std::min(cell.width / cell.height * picture.height, picture.width);
    return {(picture.width - width) / 2, 0, width, picture.height};
}

void KSCarCameraLoopVideoCollectionViewCell::setVideoDetail(std::shared_ptr<KSCarCameraVideo> video) {
    if (!video) return;
    video_ = std::move(video);
    // The strip comes back only when a picture arrives, so a failed load shows no time.
    maskView_->setHidden(true);
    selectMark_->setHidden(!video_->isSelected());
    selectCover_->setHidden(!video_->isSelected());
    timeLabel_->setText(video_->videoSubTime());
    // The load may finish after the cell is gone, so the callback holds it weakly.
    // shared_from_this needs a cell already owned by a shared_ptr, so this method can't be called
    // from the constructor.
    std::weak_ptr<KSCarCameraLoopVideoCollectionViewCell> weak =
        std::static_pointer_cast<KSCarCameraLoopVideoCollectionViewCell>(shared_from_this());
    UIImageViewKSWebImage::ks_setImageWithURL(
        *cellImageView_, video_->videoThumbnailUrl(), Picture::named("camera_loop_video_placeholder"),
        [weak](PicturePtr picture, auto, const std::string&) {
            auto self = weak.lock();
            if (!self || !picture) return;
            self->maskView_->setHidden(false);
            // The bounds are read on arrival, not at the request, so the crop follows the cell's
            // size at that moment.
            const Size cell = self->bounds().size;
            if (auto cropped = UIImageYYAdditions::cropWithCropRect(picture, cropRectFor(picture->size(), cell)))
                self->cellImageView_->setImage(cropped);
        });
}
