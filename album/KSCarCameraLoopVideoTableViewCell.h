#pragma once
#include <memory>
#include <vector>

#include "album/KSCarCameraLoopVideoTableViewCellDelegate.h"
#include "album/KSCarCameraTableSubCell.h"
#include "album/KSCarCameraVideo.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TableViewCell.h"

// A table row of up to three square thumbnails of camera files (loop videos and photos), each
// with its time of day and a media-type icon; a tap on one tells the delegate its record.
class KSCarCameraLoopVideoTableViewCell : public platform::TableViewCell,
                                          public platform::GestureRecognizerDelegate {
public:
    static constexpr std::size_t kColumns = 3;

    explicit KSCarCameraLoopVideoTableViewCell(std::string reuseIdentifier = "");

    // Shows the first three records (a row has three places); places without a record hide.
    void setVideosArray(std::vector<std::shared_ptr<KSCarCameraVideo>> videos);
    const std::vector<std::shared_ptr<KSCarCameraVideo>>& videosArray() const { return videosArray_; }
    void tapOnSubCellViewEvent(platform::GestureRecognizer& recognizer);

    // The time of day of a record's time text ("2016/05/04 10:05:00" gives " 10:05:00"); empty
    // for a text too short to hold one.
    static std::string timeOfDay(const std::string& videoTime);

    const std::vector<std::shared_ptr<KSCarCameraTableSubCell>>& subCellViewArray() const { return subCellViewArray_; }
    void setDelegate(std::weak_ptr<KSCarCameraLoopVideoTableViewCellDelegate> d) { delegate_ = std::move(d); }

private:
    std::vector<std::shared_ptr<KSCarCameraTableSubCell>> subCellViewArray_;
    std::vector<std::shared_ptr<KSCarCameraVideo>> videosArray_;
    std::weak_ptr<KSCarCameraLoopVideoTableViewCellDelegate> delegate_;
    platform::PicturePtr loopVideoIcon_, imageIcon_;
};
