#pragma once
#include <memory>

#include "album/KSBottomMaskView.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSLocalAlbumMedia.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The grid cell of the emergency page: the file's picture filling the cell, a dark strip at its
// foot with the date and time, a photo mark for photos, and a duration badge (hidden here).
class KSCarCameraAlbumCollectionCell : public platform::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "KSCarCameraAlbumCollectionCell";

    explicit KSCarCameraAlbumCollectionCell(const platform::Rect& frame = {});

    // Shows a camera file: its time text, the photo mark for a photo, and its picture (the strip
    // shows once the picture has arrived).
    void setVideoInfo(std::shared_ptr<KSCarCameraVideo> info);
    const std::shared_ptr<KSCarCameraVideo>& videoInfo() const { return videoInfo_; }
    // The address a camera file's picture loads from: firmware newer than
    // KSFirmwareVersion::kThumbnailsForAll gives photo thumbnails, older firmware only the whole photo.
    static std::string pictureUrlFor(const KSCarCameraVideo& info);
    // Shows an item kept on the phone: its date, its picture (cached in the record once loaded),
    // a video's duration, or a photo's mark ("longpic" when a long share picture of it exists).
    void setLocalMedia(std::shared_ptr<KSLocalAlbumMedia> media);
    const std::shared_ptr<KSLocalAlbumMedia>& localMedia() const { return localMedia_; }

    // While selected (or touched) a whitened cover lies over the picture; in edit mode it holds
    // the selection mark at its top right corner.
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;
    void setShowsSelectionMark(bool shows);
    platform::View& selectionCover() const { return *selectionCover_; }
    platform::ImageView& selectionMark() const { return *selectionMark_; }
    void prepareForReuse() override;
    void layoutSubviews() override;

    platform::ImageView& imageView() const { return *imageView_; }
    platform::Label& timeLabel() const { return *timeLabel_; }
    platform::Label& durationLabel() const { return *durationLabel_; }
    platform::ImageView& imageFileIndicationView() const { return *imageFileIndicationView_; }
    KSBottomMaskView& bottomMaskView() const { return *bottomMaskView_; }

private:
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::Label> durationLabel_;
    std::shared_ptr<platform::ImageView> imageFileIndicationView_;
    std::shared_ptr<KSBottomMaskView> bottomMaskView_;
    std::shared_ptr<platform::View> selectionCover_;
    std::shared_ptr<platform::ImageView> selectionMark_;
    std::shared_ptr<KSCarCameraVideo> videoInfo_;
    std::shared_ptr<KSLocalAlbumMedia> localMedia_;
};
