/*
 * A clear view filled by one picture; the flexible width and height let that picture follow the
 * strip when a cell lays it out later.
 */
#include "album/KSBottomMaskView.h"

#include "platform/ui/Picture.h"

using namespace platform;

KSBottomMaskView::KSBottomMaskView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clearColor());
    backgroundImageView_ = std::make_shared<ImageView>(Rect(0, 0, frame.width(), frame.height()));
    backgroundImageView_->setImage(Picture::named("camera_loop_video_thumb"));
    backgroundImageView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(backgroundImageView_);
}
