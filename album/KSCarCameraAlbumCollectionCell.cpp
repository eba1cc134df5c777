/*
 * Builds one fixed tree of views and fills it from either a camera record or a phone record. The
 * picture view holds the strip and the duration badge, and the strip holds the time and the photo
 * mark, so hiding the strip hides both. The cover lies beside the picture view, above it, and
 * holds the selection mark. The two record setters change content and visibility; frames are
 * worked out in layoutSubviews, which they request because the photo mark's size follows its
 * picture.
 */
#include "album/KSCarCameraAlbumCollectionCell.h"

#include "album/KSShareLongPicture.h"
#include "album/UIImageViewAssetImageView.h"
#include "foundation/ui/UIImageViewKSWebImage.h"
#include "link/KSFirmwareVersion.h"
#include "platform/Device.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Picture.h"

using namespace platform;


namespace {
constexpr double kAlbumStrip = 20;
}

KSCarCameraAlbumCollectionCell::KSCarCameraAlbumCollectionCell(const Rect& frame) : CollectionViewCell(frame) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setClipsToBounds(true);
    contentView().addSubview(imageView_);

    bottomMaskView_ = std::make_shared<KSBottomMaskView>(Rect(0, 0, 0, kAlbumStrip));
    bottomMaskView_->setHidden(true);
    imageView_->addSubview(bottomMaskView_);

    timeLabel_ = std::make_shared<Label>();
    timeLabel_->setTextColor(Color::whiteColor());
    timeLabel_->setFont(Font::systemFont(12));
    timeLabel_->setAdjustsFontSizeToFitWidth(true);
    timeLabel_->setText("01/01 00:00");
    bottomMaskView_->addSubview(timeLabel_);

    imageFileIndicationView_ = std::make_shared<ImageView>(Picture::named("pic"));
    imageFileIndicationView_->setHidden(true);
    bottomMaskView_->addSubview(imageFileIndicationView_);

    durationLabel_ = std::make_shared<Label>();
    durationLabel_->setHidden(true);
    durationLabel_->setBackgroundColor(Color::white(0, 0.4));
    durationLabel_->setTextColor(Color::whiteColor());
    durationLabel_->setTextAlignment(TextAlignment::Center);
    durationLabel_->setFont(Font::systemFont(10));
    durationLabel_->setClipsToBounds(true);
    imageView_->addSubview(durationLabel_);

    selectionCover_ = std::make_shared<View>();
    selectionCover_->setBackgroundColor(Color::white(1, 0.3));
    selectionCover_->setHidden(true);
    // The cover fills the cell, so it must let touches through.
    selectionCover_->setUserInteractionEnabled(false);
    selectionMark_ = std::make_shared<ImageView>(Picture::named("camera_video_selected"));
    selectionMark_->setHidden(true);
    selectionCover_->addSubview(selectionMark_);
    contentView().addSubview(selectionCover_);
}

void KSCarCameraAlbumCollectionCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    const Size screen = Screen::bounds();
    imageView_->setFrame({0, 0, w, h});
    bottomMaskView_->setFrame({0, h - kAlbumStrip, w, kAlbumStrip});
    timeLabel_->setFrame({5, 0, w - 10, kAlbumStrip});
    // Without a picture the mark gets a zero size instead of a read through null.
    const Size mark = imageFileIndicationView_->image() ? imageFileIndicationView_->image()->size() : Size{0, 0};
    imageFileIndicationView_->setFrame({w - 10 - mark.width, (kAlbumStrip - mark.height) / 2, mark.width, mark.height});
    // The badge is measured for a 414 by 736 screen and scaled to the real one: at 375 by 667 it
    // is about 36.2 wide and 18.1 high, at 414 by 736 exactly 40 by 20.
    const double sx = screen.width / 414.0, sy = screen.height / 736.0;
    durationLabel_->setFrame({w - 5 * sx - 40 * sx, 5 * sy, 40 * sx, 20 * sy});
    durationLabel_->layer().setCornerRadius(4 * sx);
    selectionCover_->setFrame({0, 0, w, h});
    const Size m = selectionMark_->image() ? selectionMark_->image()->size() : Size{0, 0};
    selectionMark_->setFrame({w - 5 - m.width, 5, m.width, m.height});
}

void KSCarCameraAlbumCollectionCell::setSelected(bool s) {
    CollectionViewCell::setSelected(s);
    // The base call comes first, since isSelected must already give the new state. Either flag
    // keeps the cover on, so a touch that ends on a selected cell does not remove it.
    selectionCover_->setHidden(!(isSelected() || isHighlighted()));
}

void KSCarCameraAlbumCollectionCell::setHighlighted(bool h) {
    CollectionViewCell::setHighlighted(h);
    selectionCover_->setHidden(!(isSelected() || isHighlighted()));
}

// The mark lies inside the cover, so showing it is visible only while the cell is selected or
// touched.
void KSCarCameraAlbumCollectionCell::setShowsSelectionMark(bool shows) { selectionMark_->setHidden(!shows); }

void KSCarCameraAlbumCollectionCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    imageView_->setImage(nullptr);
    timeLabel_->setText("");
}

std::string KSCarCameraAlbumCollectionCell::pictureUrlFor(const KSCarCameraVideo& info) {
    // A camera whose version was never read counts as not newer.
    const bool thumbnails = KSFirmwareVersion::isNewer(KSFirmwareVersion::cameraVersion(), KSFirmwareVersion::kThumbnailsForAll);
    if (thumbnails) return info.videoThumbnailUrl();
    // Only type 1, a photo, loads the file itself on firmware that is not newer; other types use
    // the thumbnail address in either case.
    return info.mediaType() == 1 ? info.videoUrl() : info.videoThumbnailUrl();
}

void KSCarCameraAlbumCollectionCell::setVideoInfo(std::shared_ptr<KSCarCameraVideo> info) {
    videoInfo_ = std::move(info);
    if (!videoInfo_) return;
    imageFileIndicationView_->setImage(Picture::named("pic"));
    imageFileIndicationView_->setHidden(videoInfo_->mediaType() != 1);
    timeLabel_->setText(videoInfo_->videoDate() + " " + videoInfo_->videoSubTime());
    // The strip waits for the picture; a load that brings none leaves it hidden, and the time text
    // with it.
    bottomMaskView_->setHidden(true);
    setNeedsLayout();
    // The load may outlast the cell, so it holds the strip weakly.
    std::weak_ptr<KSBottomMaskView> mask = bottomMaskView_;
    UIImageViewKSWebImage::ks_setImageWithURL(*imageView_, pictureUrlFor(*videoInfo_),
                                              Picture::named("camera_highlight_video_placeholder"),
                                              [mask](PicturePtr picture, auto, const std::string&) {
                                                  if (auto m = mask.lock(); m && picture) m->setHidden(false);
                                              });
}

void KSCarCameraAlbumCollectionCell::setLocalMedia(std::shared_ptr<KSLocalAlbumMedia> media) {
    localMedia_ = std::move(media);
    if (!localMedia_) return;
    bottomMaskView_->setHidden(false);
    timeLabel_->setText(localMedia_->createDateString());
    if (localMedia_->thumbImage()) {
        imageView_->setImage(localMedia_->thumbImage());
    } else {
        std::weak_ptr<KSLocalAlbumMedia> weak = localMedia_;
        // The picture is kept in the record, not the cell, so the next cell for this record takes
        // the branch above and loads nothing. The weak reference lets the record go while a load
        // is still running.
        auto keep = [weak](bool delivered, const PicturePtr& picture) {
            if (auto m = weak.lock(); m && delivered && picture) m->setThumbImage(picture);
        };
        if (localMedia_->mediaType() == 2)
            UIImageViewAssetImageView::setImageWithUrl(imageView_, localMedia_->localURL(), localMedia_->imageSize(), keep);
        else
            UIImageViewAssetImageView::setImageWithAlaseet(imageView_, localMedia_->alAsset(), localMedia_->imageSize(), keep);
    }
    // These type numbers are not those of the camera records: there 1 is a photo, here 1 and 2
    // have a duration and the rest are treated as photos.
    if (localMedia_->mediaType() == 1 || localMedia_->mediaType() == 2) {
        imageFileIndicationView_->setHidden(true);
        durationLabel_->setHidden(false);
        durationLabel_->setText(localMedia_->videoDuration());
    } else {
        durationLabel_->setHidden(true);
        bool longPicture = false;
        // Without an asset there is no file name to look up, and the plain mark is used.
        if (const auto& asset = localMedia_->alAsset()) longPicture = KSShareLongPicture::hasCopy(asset->fileName);
        imageFileIndicationView_->setImage(Picture::named(longPicture ? "longpic" : "pic"));
        imageFileIndicationView_->setHidden(false);
    }
    setNeedsLayout();
}
