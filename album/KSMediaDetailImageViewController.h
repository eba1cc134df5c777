#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/screens/DDBaseViewController.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "platform/Error.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ScrollView.h"
#include "share/KSShareViewDelegate.h"

class DDAlertView;
class KSCarCameraVideo;
namespace platform {
class Button;
class GestureRecognizer;
class ImageView;
class ScrollView;
}  // namespace platform

// One photo, full screen on a dark background, zoomed by a pinch or a double tap, its bars
// hidden and shown again by a single tap. Either a photo on the camera (its catalogue record):
// loaded from the camera, saved into the phone's photo library (downloaded first with a
// progress ring when the picture could not be loaded), deleted on the camera; or a photo of
// the phone's library: deleted from the library. Both can be shared through the share sheet.
//
// Camera-bound, but it follows a lost camera or a lost camera Wi-Fi only when its opener asks
// for it (canPopWithBase) or it opens the share sheet at once; a library photo opened from the
// local album stays where it is.
//
// A download started here outlives the screen: the downloader keeps the screen's blocks, so a
// photo whose download ends after the user went back is still saved, and reported once.
// A finished download that is no picture is reported as a failed save and its file deleted.
// Main thread only.
class KSMediaDetailImageViewController : public DDBaseViewController,
                                         public platform::ScrollViewDelegate,
                                         public KSCircularProgressViewDelegate,
                                         public KSShareViewDelegate {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;
    // (success, error, the library item written)
    using SaveBlock =
        std::function<void(bool, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>&)>;

    static constexpr double kDefaultMaxScale = 2.5;
    // How far the picture moves as the bars come and go.
    static constexpr double kBarsHeight = 64;

    // A photo on the camera, titled "album_image_look".
    explicit KSMediaDetailImageViewController(Video videoInfo);
    // A photo of the phone's library. Sharing at once titles it "album_photo_sampling_share",
    // otherwise "album_image_look".
    KSMediaDetailImageViewController(std::optional<platform::PhotoAsset> asset, bool shareImageWhenViewShow);
    // Closes its alerts still open (none of their blocks runs).
    ~KSMediaDetailImageViewController() override;

    bool isCameraBoundScreen() const override { return true; }
    // Both go to the base only when the screen follows the camera.
    void cameraNotification(const platform::Notification& notification) override;
    void baseNetworkDidChange() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    bool canPopWithBase() const { return canPopWithBase_; }
    void setCanPopWithBase(bool on) { canPopWithBase_ = on; }
    bool isShowShareViewWhenShow() const { return isShowShareViewWhenShow_; }
    const std::optional<platform::PhotoAsset>& alAsset() const { return alAsset_; }
    const Video& videoInfo() const { return videoInfo_; }
    // Stores the record; with the view loaded, loads its picture.
    void setVideoInfo(Video videoInfo);

    // Shows the picture (none: an empty 16:9 area) and sets the zoom limits for it.
    void setImage(platform::PicturePtr image);
    // The library photo's picture: the full-quality copy kept for a long share picture when
    // there is one, else the library's bytes; none without a library photo.
    platform::PicturePtr getAlAssetImage() const;

    // Actions, as the bar items, buttons and gestures run them.
    void clickShareItem();
    void clickTrashItem();
    void clickSaveButton(platform::Button* sender);
    void downloadImageWithSender(platform::Button* sender);
    void saveImageWithImage(platform::PicturePtr image, SaveBlock successBlock);
    void clickCancelDownloadButton(platform::Button* sender);
    // Ends the download: the save button comes back and the partial file is deleted.
    void stopDownLoadFile();
    void tapImgViewHandle();
    void tapImgViewHandleTwice(platform::GestureRecognizer& recognizer);
    void fadeNavigationBarAwayAnimated(bool animated);
    void fadeNavigationBarInAnimated(bool animated);
    // Makes the content exactly the fitted picture, so nothing scrolls into empty margins.
    void resetContentSize();

    // KSCircularProgressViewDelegate: as the cancel button.
    void progressViewWasTapped() override;
    // KSShareViewDelegate: the system activity sheet with the picture.
    void shareViewMoreButtonClicked(KSShareView& sheet) override;
    // ScrollViewDelegate.
    platform::View* viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView& scrollView) override;
    void scrollViewDidEndZooming(platform::ScrollView&, platform::View*, double scale) override;

    // Views and state, for tests.
    platform::ScrollView* scrollView() const { return scrollView_.get(); }
    platform::ImageView* imageView() const { return imageView_.get(); }
    platform::Button* saveButton() const { return saveButton_.get(); }
    platform::Button* cancelDownloadButton() const { return cancelDownloadButton_.get(); }
    KSCircularProgressView* downloadProgress() const { return downloadProgress_.get(); }
    double currentScale() const { return currentScale_; }
    double maxScale() const { return maxScale_; }

private:
    bool followsCamera() const { return canPopWithBase_ || isShowShareViewWhenShow_; }
    // The camera photo into the image view, through the image loader.
    void loadVideoImage();
    void addBarItems();
    void addSaveButtons();
    // What the downloader reports.
    void downloadProgressed(float progress);
    void downloadFinished(platform::PicturePtr picture);
    void downloadUnreadable();
    // A toast of this screen (or of one that is gone).
    static void toast(const std::weak_ptr<KSMediaDetailImageViewController>& screen, const std::string& text);
    void showAlert(const std::shared_ptr<DDAlertView>& alert);

    Video videoInfo_;
    std::optional<platform::PhotoAsset> alAsset_;
    bool isShowShareViewWhenShow_ = false;
    bool canPopWithBase_ = false;
    double currentScale_ = 0;
    double maxScale_ = kDefaultMaxScale;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Button> saveButton_;
    std::shared_ptr<platform::Button> cancelDownloadButton_;
    std::shared_ptr<KSCircularProgressView> downloadProgress_;
    // The navigation bar's background before this screen darkened it.
    std::optional<platform::PicturePtr> previousBarBackground_;
    std::vector<std::weak_ptr<DDAlertView>> alerts_;
};
