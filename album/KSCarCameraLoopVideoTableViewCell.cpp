/*
 * Lays out one table row of square thumbnails and reports taps on them. The constructor creates
 * all the places once, hidden, each tagged with its index and given its own tap recognizer.
 * setVideosArray fills or hides them for a new set of records, and tapOnSubCellViewEvent uses the
 * tag to find the record again for the weakly held delegate.
 */
#include "album/KSCarCameraLoopVideoTableViewCell.h"

#include "foundation/ui/UIImageViewKSWebImage.h"
#include "platform/Device.h"

using namespace platform;

KSCarCameraLoopVideoTableViewCell::KSCarCameraLoopVideoTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    const double width = Screen::bounds().width;
    setFrame({0, 0, width, width / 3});
    selectionStyle = TableViewCellSelectionStyle::None;
    loopVideoIcon_ = Picture::named("car_camera_loop_video");
    imageIcon_ = Picture::named("car_camera_image");
    // The 3 is two gaps of 1.5: a width of 375 gives s = 124 and places at 0, 125.5 and 251, the
    // last ending at 375.
    const double s = static_cast<float>(width - 3) / 3.0f;
    for (std::size_t i = 0; i < kColumns; ++i) {
        auto sub = std::make_shared<KSCarCameraTableSubCell>(Rect((s + 1.5) * static_cast<double>(i), 1.5, s, s));
        sub->setUserInteractionEnabled(true);
        sub->setClipsToBounds(true);
        sub->setContentMode(ContentMode::ScaleAspectFill);
        sub->cellImageView().setContentMode(ContentMode::ScaleAspectFill);
        sub->cellImageView().setClipsToBounds(true);
        // The tag is the index into videosArray_ that the tap handler reads back.
        sub->setTag(static_cast<int>(i));
        sub->setHidden(true);
        sub->setAccessibilityIdentifier("loop-row-sub-" + std::to_string(i));
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addAction([this](GestureRecognizer& g) { tapOnSubCellViewEvent(g); }, this);
        sub->addGestureRecognizer(tap);
        contentView().addSubview(sub);
        subCellViewArray_.push_back(sub);
    }
}

// The first ten characters are the date, so "2016/05/04" alone gives an empty text.
std::string KSCarCameraLoopVideoTableViewCell::timeOfDay(const std::string& videoTime) {
    return videoTime.size() > 10 ? videoTime.substr(10) : std::string();
}

void KSCarCameraLoopVideoTableViewCell::setVideosArray(std::vector<std::shared_ptr<KSCarCameraVideo>> videos) {
    // Nulls go before the cut, so they take up no place: null, a, b, c, d shows a, b and c. The
    // loop below relies on this when it dereferences each record.
    std::erase(videos, nullptr);
    if (videos.size() > kColumns) videos.resize(kColumns);
    videosArray_ = std::move(videos);
    for (std::size_t i = 0; i < kColumns; ++i) {
        auto& sub = *subCellViewArray_[i];
        if (i >= videosArray_.size()) {
            sub.setHidden(true);
            continue;
        }
        const auto& video = *videosArray_[i];
        sub.setHidden(false);
        UIImageViewKSWebImage::ks_setImageWithURL(sub.cellImageView(), video.videoThumbnailUrl(),
                                                  Picture::named("camera_loop_video_placeholder"), {});
        if (video.mediaType() == 0)
            sub.mediaTypeIcon().setImage(loopVideoIcon_);
        else if (video.mediaType() == 1)
            sub.mediaTypeIcon().setImage(imageIcon_);
        sub.timeLabel().setText(timeOfDay(video.videoTime()));
    }
}

// The sign is checked before the tag becomes unsigned, and the index is checked against the
// current records, so a place without a record reports nothing.
void KSCarCameraLoopVideoTableViewCell::tapOnSubCellViewEvent(GestureRecognizer& recognizer) {
    auto d = delegate_.lock();
    auto* view = recognizer.view();
    if (!d || !view || view->tag() < 0) return;
    const auto index = static_cast<std::size_t>(view->tag());
    if (index < videosArray_.size()) d->tapOnSubViewInCell(videosArray_[index]);
}
