/*
 * Builds the row's views in the constructor; later calls mostly change their content.
 * setVideoDetail fills in the time and starts the thumbnail load, and the strip holding the time
 * stays hidden until that load hands over a picture. A tap on the picture goes through
 * tapOnSubCellViewEvent to the weakly held delegate. The selection mark is created with the other
 * views but joins the row only when showSelectedIndicator is called.
 */
#include "album/KSCarCameraHighlightVideoTableViewCell.h"

#include "foundation/ui/UIImageViewKSWebImage.h"
#include "platform/Device.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
constexpr const char* kPlaceholderTime = "1970/01/01 00:00:00";
}

KSCarCameraHighlightVideoTableViewCell::KSCarCameraHighlightVideoTableViewCell(TableViewCellStyle style,
                                                                               std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    selectionStyle = TableViewCellSelectionStyle::None;
    setBackgroundColor(Color::whiteColor());
    initThumbnailImageView();
}

void KSCarCameraHighlightVideoTableViewCell::initThumbnailImageView() {
    const double width = Screen::bounds().width;
    videoThumbnailImageView_ = std::make_shared<ImageView>(Rect(0, 0, width, kRowHeight));
    // The tap recognizer added below hangs on this view, so it has to accept touches.
    videoThumbnailImageView_->setUserInteractionEnabled(true);
    // Aspect fill scales a picture until it covers the frame; without clipping, the excess would
    // run into the neighbouring rows.
    videoThumbnailImageView_->setClipsToBounds(true);
    videoThumbnailImageView_->setContentMode(ContentMode::ScaleAspectFill);
    videoThumbnailImageView_->setImage(Picture::named("camera_highlight_video_placeholder"));
    videoThumbnailImageView_->setAccessibilityIdentifier("highlight-row-thumbnail");
    contentView().addSubview(videoThumbnailImageView_);

    timeLable_ = std::make_shared<Label>(Rect(10, 15, width - 10, 29));
    timeLable_->setText(kPlaceholderTime);
    timeLable_->setTextColor(Color::whiteColor());
    timeLable_->setFont(Font::systemFont(14));
    // The strip ends flush with the row: 148.5 + 44 = 192.5, which is kRowHeight, so a new row
    // height has to move it too.
    bottomMaskView_ = std::make_shared<KSBottomMaskView>(Rect(0, 148.5, width, 44));
    bottomMaskView_->addSubview(timeLable_);
    bottomMaskView_->setHidden(true);
    videoThumbnailImageView_->addSubview(bottomMaskView_);

    // Stays out of the view tree until showSelectedIndicator; on a 375 wide screen it spans 337 to
    // 357.
    selectedIndicator_ = std::make_shared<ImageView>(Rect(width - 38, 11, 20, 20));
    selectedIndicator_->setImage(Picture::named("car_camera_hightlight_video_selected"));
    emergencyVideoIcon_ = Picture::named("car_camera_emergency_video");
    parkingVideoIcon_ = Picture::named("car_camera_parking_video");

    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addAction([this](GestureRecognizer& g) { tapOnSubCellViewEvent(g); }, this);
    videoThumbnailImageView_->addGestureRecognizer(tap);
}

void KSCarCameraHighlightVideoTableViewCell::setVideoDetail(std::shared_ptr<KSCarCameraVideo> video) {
    videoDetail_ = std::move(video);
    // A null video leaves the previous text, picture and strip as they were.
    if (!videoDetail_) return;
    timeLable_->setText(videoDetail_->videoDate() + " " + videoDetail_->videoSubTime());
    // The row may still show the strip of its previous video, so it is hidden until the new
    // picture arrives.
    bottomMaskView_->setHidden(true);
    std::weak_ptr<KSBottomMaskView> mask = bottomMaskView_;
    UIImageViewKSWebImage::ks_setImageWithURL(*videoThumbnailImageView_, videoDetail_->videoThumbnailUrl(),
                                              Picture::named("camera_highlight_video_placeholder"),
                                              [mask](PicturePtr picture, auto, const std::string&) {
                                                  // The load can finish after the row is gone, hence
                                                  // the weak reference; a null picture leaves the
                                                  // strip hidden.
                                                  if (auto m = mask.lock(); m && picture) m->setHidden(false);
                                              });
}

void KSCarCameraHighlightVideoTableViewCell::showSelectedIndicator() {
    videoThumbnailImageView_->addSubview(selectedIndicator_);
}

void KSCarCameraHighlightVideoTableViewCell::hideSelectedIndicator() { selectedIndicator_->removeFromSuperview(); }

void KSCarCameraHighlightVideoTableViewCell::tapOnSubCellViewEvent(GestureRecognizer&) {
    // With no delegate set, or one already destroyed, the tap does nothing.
    if (auto d = delegate_.lock()) d->tapOnSubViewInCell(*this);
}

void KSCarCameraHighlightVideoTableViewCell::initPlayButton() {
    const double width = Screen::bounds().width;
    playButton_ = std::make_shared<Button>(ButtonType::Custom, Rect(width / 2 - 24.25, 72.75, 48.5, 48.5));
    playButton_->setImage(Picture::named("play_button"));
}

void KSCarCameraHighlightVideoTableViewCell::initTimeLable() {
    const double width = Screen::bounds().width;
    timeLable_ = std::make_shared<Label>(Rect(0, 20, width / 2, 44));
    timeLable_->setTextColor(Color::whiteColor());
    timeLable_->setText(kPlaceholderTime);
}
