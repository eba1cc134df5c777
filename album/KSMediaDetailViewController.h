#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "album/KSAlbumSaveService.h"
#include "foundation/screens/DDBaseViewController.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "link/KSHTTPCommandServerDelegate.h"
#include "platform/AssetImageGenerator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Picture.h"

class KSAlbumPopTipView;
class KSCarCameraVideo;
namespace platform {
class Button;
class Label;
class View;
}  // namespace platform

// One video still on the camera's memory card. The screen never streams it: it shows nine
// still frames taken from the camera's file (a paging picture view and a strip of 4:3
// thumbnails kept in step) and the file's size. From here the user downloads the file and
// keeps it in the phone's photo library (or in Documents/videoFile when the library does not
// take it), shares a long picture made of the frames, or deletes the file on the camera.
// Camera-bound: a lost camera or camera Wi-Fi sends it back. The files themselves (free space,
// transfer, library, app folder) are KSAlbumSaveService's; the screen shows where a save stands.
//
// A download belongs to the screen that started it. Leaving the screen without the user's
// answer (the camera was lost, the phone left its Wi-Fi) abandons it: the transfer stops, its
// partial file goes, and nothing of it reaches any screen afterwards. While the screen stays
// in its navigation stack (another tab shown, an alert over it) the download goes on and is
// saved and reported once.
class KSMediaDetailViewController : public DDBaseViewController,
                                    public KSHTTPCommandServerDelegate,
                                    public platform::CollectionViewDataSource,
                                    public platform::CollectionViewDelegate,
                                    public KSCircularProgressViewDelegate {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;
    static constexpr int kMediaDisplayTag = 1110;
    static constexpr int kThumDisplayTag = 1111;
    static constexpr int kFrameCount = 9;
    // Folders of Documents.
    static constexpr const char* kVideoFolder = KSAlbumSaveService::kVideoFolder;
    static constexpr const char* kShareImageFolder = "shareVideoImage";

    KSMediaDetailViewController();
    ~KSMediaDetailViewController() override;
    // Made for the record and pushed (animated, without the tab bar) on the page's navigation
    // controller; nothing without a record or a navigation controller.
    static std::shared_ptr<KSMediaDetailViewController> openFrom(platform::ViewController& page, Video video);

    bool isCameraBoundScreen() const override { return true; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Setting the record starts taking its frames.
    const Video& mediaItem() const { return mediaItem_; }
    void setMediaItem(Video video);
    bool isDownloadingFile() const { return isDownloadingFile_; }

    // ---- Actions.
    void baseNavLeftButtonPressed(platform::Button& sender) override;
    void clickDeleteItem();
    void checkIsCanBeSharedItem();
    void clickShareItem();
    void clickDownLoadButton();
    void clickCancelDownloadButton();
    void progressViewWasTapped() override { clickCancelDownloadButton(); }
    // Back to idle: the frames stop coming, the download stops and its file goes.
    void stopDownLoadFile();

    // 4003 answers of the command client's delegate path take the file out and go back.
    void httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    void httpRequestFaild(KSHTTPCommandSever&, long) override {}

    // ---- The strips.
    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& view, platform::IndexPath ip) override;
    void didSelectItem(platform::CollectionView& view, platform::IndexPath ip) override;
    void didDeselectItem(platform::CollectionView& view, platform::IndexPath ip) override;
    void scrollViewWillBeginDragging(platform::ScrollView& view) override;
    void scrollViewDidScroll(platform::ScrollView& view) override;
    void scrollViewDidEndDragging(platform::ScrollView& view, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& view) override;

    // ---- Views (tests and the strips).
    platform::Button* downLoadButton() const { return downLoadButton_.get(); }
    platform::Button* cancelDownloadButton() const { return cancelDownloadButton_.get(); }
    KSCircularProgressView* downloadProgress() const { return downloadProgress_.get(); }
    KSAlbumPopTipView* popTipView() const { return popTipView_.get(); }
    KSAlbumPopTipView* progressTipView() const { return progressTipView_.get(); }
    platform::Label* sizeLabel() const { return sizeLabel_.get(); }
    platform::CollectionView* mediaDisplayCollection() const { return mediaDisplayCollection_.get(); }
    platform::CollectionView* thumDisplayCollection() const { return thumDisplayCollection_.get(); }
    const std::vector<platform::PicturePtr>& mediaDataSourceArr() const { return mediaDataSourceArr_; }
    const std::vector<platform::PicturePtr>& thumDataSourceArr() const { return thumDataSourceArr_; }
    // The times the frames shown were asked for, in the order they arrived.
    const std::vector<double>& frameTimesDelivered() const { return frameTimesDelivered_; }
    double itemSeconds() const { return itemSeconds_; }

    // ---- The rules, on their own.
    // The nine times of the frames, i x d / 8 for i = 0..8 (each through single precision);
    // nothing for a duration that is 0, negative, unknown or not a number.
    static std::optional<std::vector<double>> frameTimes(double seconds);
    // The thumbnail's part of a frame: 4/3 x its height wide, its full height, centred; never
    // wider than the frame.
    static platform::Rect thumbnailCropRect(platform::Size frame);
    // The long picture's size in points for frames (and a label) redrawn 640 wide.
    static platform::Size mixedImageSize(const std::vector<platform::Size>& frames, std::optional<platform::Size> label);
    // The long picture: the frames redrawn 640 wide, then the label, on RGB(28, 28, 28) with a
    // margin of 6 and 4.5 between pictures; nothing for no frames. A missing label is left out.
    static platform::PicturePtr mixImages(const std::vector<platform::PicturePtr>& frames, platform::PicturePtr label);
    // Tests: where the free space of the phone comes from (none: the file system's).
    using FreeSpaceSource = KSAlbumSaveService::FreeSpaceSource;
    static void setFreeSpaceSourceForTesting(FreeSpaceSource source);

private:
    void setNavRightAndLeftBarButton();
    void initPicDisplayCollectionView();
    void initDownloadButtonUI();
    void initImageGenertor();
    void getFrameAtTimeOfMedia();
    void frameArrived(std::uint64_t extraction, double requested, platform::PicturePtr frame, platform::PicturePtr thumb);
    void allFramesFailed();
    void cancelFrames();
    void delegateUrgentRecordItem();
    void delegateLoopVideoItem();
    void deleteFinished(bool ok, bool hideWaitingOnSuccess);
    void saveVideoImage(platform::PicturePtr firstFrame, platform::PicturePtr picture);
    void downloadFile();
    void saveMediaFile();
    void saveFinished(const KSAlbumSaveService::Result& result);
    void saveVideoFileToSandBox(const KSAlbumSaveService::Result& result);
    void askToStopDownload(std::function<void()> confirmed);
    void abandonDownload();
    void moveStripTo(std::size_t index, bool animated);
    double thumbPitch() const;
    double thumbWidth() const;

    Video mediaItem_;
    bool isDownloadingFile_ = false;
    // The save the screen listens to; 0 when none.
    KSAlbumSaveService::Ticket saveTicket_ = 0;

    std::shared_ptr<platform::Button> downLoadButton_, cancelDownloadButton_;
    std::shared_ptr<KSCircularProgressView> downloadProgress_;
    std::shared_ptr<KSAlbumPopTipView> popTipView_, progressTipView_;
    std::shared_ptr<platform::Label> sizeLabel_;
    std::shared_ptr<platform::CollectionView> mediaDisplayCollection_, thumDisplayCollection_;
    std::vector<std::shared_ptr<platform::View>> middleFrame_;

    // Frames.
    std::shared_ptr<platform::AssetImageGenerator> imageGenerator_;
    double itemSeconds_ = 0;
    std::uint64_t extraction_ = 0;  // the extraction whose frames the screen takes
    std::vector<platform::PicturePtr> mediaDataSourceArr_, thumDataSourceArr_;
    std::vector<double> frameTimesDelivered_;
    bool isMediaDisplayCollectionScroll_ = false;
};
