/*
 * Shows one left-aligned line of text, inset by 5, in a reusable header and refits it on each
 * layout pass.
 */
#include "album/KSCarCameraLoopVideoCollectionHeaderView.h"

using namespace platform;

KSCarCameraLoopVideoCollectionHeaderView::KSCarCameraLoopVideoCollectionHeaderView(const Rect& frame)
    : CollectionReusableView(frame) {
    dateLabel_ = std::make_shared<Label>(Rect(5, 0, frame.width(), frame.height()));
    dateLabel_->setTextAlignment(TextAlignment::Left);
    dateLabel_->setTextColor(Color::blackColor());
    dateLabel_->setFont(Font::systemFont(14));
    dateLabel_->setText("2014-12-13");
    addSubview(dateLabel_);
}

void KSCarCameraLoopVideoCollectionHeaderView::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    // The constructor's frame may be empty by default, so the label takes its size from the
    // current bounds.
    dateLabel_->setFrame({5, 0, bounds().width(), bounds().height()});
}
