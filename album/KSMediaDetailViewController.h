#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "album/KSAlbumSaveService.h"
#include "album/KSMediaDetailFrameStrips.h"
#include "album/KSPreviewFrameExtractor.h"
#include "album/KSShareLongPicture.h"
#include "foundation/screens/DDBaseViewController.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "link/KSHTTPCommandServerDelegate.h"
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
// Its other parts are small objects of its own: the frames KSPreviewFrameExtractor's, the two
// strips KSMediaDetailFrameStrips's, the long share picture and its kept copy
// KSShareLongPicture's, the removal on the camera KSCameraFileRemoval's.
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
    static constexpr int kMediaDisplayTag = KSMediaDetailFrameStrips::kMediaDisplayTag;
    static constexpr int kThumDisplayTag = KSMediaDetailFrameStrips::kThumDisplayTag;
    static constexpr int kFrameCount = KSPreviewFrameExtractor::kFrameCount;
    // Folders of Documents.
    static constexpr const char* kVideoFolder = KSAlbumSaveService::kVideoFolder;
    static constexpr const char* kShareImageFolder = KSShareLongPicture::kFolder;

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

    // ---- The strips (KSMediaDetailFrameStrips).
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
    platform::CollectionView* mediaDisplayCollection() const { return strips_.mediaDisplayCollection(); }
    platform::CollectionView* thumDisplayCollection() const { return strips_.thumDisplayCollection(); }
    const std::vector<platform::PicturePtr>& mediaDataSourceArr() const { return strips_.mediaDataSourceArr(); }
    const std::vector<platform::PicturePtr>& thumDataSourceArr() const { return strips_.thumDataSourceArr(); }
    // The times the frames shown were asked for, in the order they arrived.
    const std::vector<double>& frameTimesDelivered() const { return frameTimesDelivered_; }
    double itemSeconds() const { return itemSeconds_; }

    // The long share picture of the frames and the label.
    static platform::PicturePtr mixImages(const std::vector<platform::PicturePtr>& frames, platform::PicturePtr label) {
        return KSShareLongPicture::mixImages(frames, std::move(label));
    }
    // Tests: where the free space of the phone comes from (none: the file system's).
    using FreeSpaceSource = KSAlbumSaveService::FreeSpaceSource;
    static void setFreeSpaceSourceForTesting(FreeSpaceSource source) {
        KSAlbumSaveService::setFreeSpaceSourceForTesting(std::move(source));
    }

private:
    void setNavRightAndLeftBarButton();
    void initPicDisplayCollectionView();
    void initDownloadButtonUI();
    void initImageGenertor();
    void getFrameAtTimeOfMedia();
    void frameArrived(double requested, platform::PicturePtr frame, platform::PicturePtr thumb);
    void allFramesFailed();
    void showFileSize();
    void delegateUrgentRecordItem();
    void delegateLoopVideoItem();
    void deleteFinished(bool ok, bool hideWaitingOnSuccess);
    void leaveDeletedFile();
    void saveVideoImage(platform::PicturePtr firstFrame, platform::PicturePtr picture);
    void downloadFile();
    void saveMediaFile();
    void saveFinished(const KSAlbumSaveService::Result& result);
    void saveVideoFileToSandBox(const KSAlbumSaveService::Result& result);
    // A toast of this screen, resting above its download button.
    void toast(const std::string& text);
    void askToStopDownload(std::function<void()> confirmed);
    void abandonDownload();

    Video mediaItem_;
    bool isDownloadingFile_ = false;
    // The save the screen listens to; 0 when none.
    KSAlbumSaveService::Ticket saveTicket_ = 0;

    std::shared_ptr<platform::Button> downLoadButton_, cancelDownloadButton_;
    std::shared_ptr<KSCircularProgressView> downloadProgress_;
    std::shared_ptr<KSAlbumPopTipView> popTipView_, progressTipView_;
    std::shared_ptr<platform::Label> sizeLabel_;
    KSMediaDetailFrameStrips strips_;

    // Frames.
    KSPreviewFrameExtractor frames_;
    double itemSeconds_ = 0;
    std::vector<double> frameTimesDelivered_;
};
