#pragma once
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// One square thumbnail of a row of loop videos: the picture, and over its foot a dark strip
// with the time of day and the media-type icon.
class KSCarCameraTableSubCell : public platform::View {
public:
    explicit KSCarCameraTableSubCell(const platform::Rect& frame);

    platform::ImageView& cellImageView() const { return *cellImageView_; }
    platform::View& maskView() const { return *maskView_; }
    platform::Label& timeLabel() const { return *timeLabel_; }
    platform::ImageView& mediaTypeIcon() const { return *mediaTypeIcon_; }

private:
    std::shared_ptr<platform::ImageView> cellImageView_;
    std::shared_ptr<platform::View> maskView_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::ImageView> mediaTypeIcon_;
};
