#pragma once
#include <memory>

#include "album/KSBottomMaskView.h"
#include "album/KSCarCameraVideo.h"
#include "platform/Geometry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The grid cell of the trip page: the loop video's thumbnail cropped to the cell, its time in
// a dark strip at the foot, and a whitened cover with a mark while it is marked.
class KSCarCameraLoopVideoCollectionViewCell : public platform::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "loopVideoCellIdentifier";

    explicit KSCarCameraLoopVideoCollectionViewCell(const platform::Rect& frame = {});

    // Nothing happens for no record.
    void setVideoDetail(std::shared_ptr<KSCarCameraVideo> video);
    const std::shared_ptr<KSCarCameraVideo>& videoDetail() const { return video_; }

    // The part of a picture of `picture` size shown in a cell of `cell` size: full height, the
    // cell's proportions, centred; never wider than the picture.
    static platform::Rect cropRectFor(platform::Size picture, platform::Size cell);

    void layoutSubviews() override;

    platform::ImageView& cellImageView() const { return *cellImageView_; }
    KSBottomMaskView& maskView() const { return *maskView_; }
    platform::Label& timeLabel() const { return *timeLabel_; }
    platform::ImageView& selectMark() const { return *selectMark_; }
    platform::View& selectCover() const { return *selectCover_; }

private:
    std::shared_ptr<platform::ImageView> cellImageView_;
    std::shared_ptr<KSBottomMaskView> maskView_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::ImageView> selectMark_;
    std::shared_ptr<platform::View> selectCover_;
    std::shared_ptr<KSCarCameraVideo> video_;
};
