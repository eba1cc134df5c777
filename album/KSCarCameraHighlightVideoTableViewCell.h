#pragma once
#include <memory>

#include "album/KSBottomMaskView.h"
#include "album/KSCarCameraHighlightVideoTableViewCellDelegate.h"
#include "album/KSCarCameraVideo.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// A wide table row of one emergency video: its thumbnail across the screen with the date and
// time in a strip at its foot (shown only over a real thumbnail), and a selection mark.
class KSCarCameraHighlightVideoTableViewCell : public platform::TableViewCell,
                                               public platform::GestureRecognizerDelegate {
public:
    static constexpr double kRowHeight = 192.5;

    explicit KSCarCameraHighlightVideoTableViewCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                                    std::string reuseIdentifier = "");

    void initThumbnailImageView();
    void setVideoDetail(std::shared_ptr<KSCarCameraVideo> video);
    const std::shared_ptr<KSCarCameraVideo>& videoDetail() const { return videoDetail_; }
    void showSelectedIndicator();
    void hideSelectedIndicator();
    void tapOnSubCellViewEvent(platform::GestureRecognizer& recognizer);
    // Alternative builders of a play button and a time label; the row uses neither.
    void initPlayButton();
    void initTimeLable();

    void setDelegate(std::weak_ptr<KSCarCameraHighlightVideoTableViewCellDelegate> d) { delegate_ = std::move(d); }
    platform::ImageView& videoThumbnailImageView() const { return *videoThumbnailImageView_; }
    platform::Label& timeLable() const { return *timeLable_; }
    KSBottomMaskView& bottomMaskView() const { return *bottomMaskView_; }
    platform::ImageView& selectedIndicator() const { return *selectedIndicator_; }
    platform::Button* playButton() const { return playButton_.get(); }

private:
    std::weak_ptr<KSCarCameraHighlightVideoTableViewCellDelegate> delegate_;
    std::shared_ptr<platform::ImageView> videoThumbnailImageView_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Label> timeLable_;
    std::shared_ptr<KSCarCameraVideo> videoDetail_;
    std::shared_ptr<KSBottomMaskView> bottomMaskView_;
    platform::PicturePtr emergencyVideoIcon_, parkingVideoIcon_;
    std::shared_ptr<platform::ImageView> selectedIndicator_;
};
