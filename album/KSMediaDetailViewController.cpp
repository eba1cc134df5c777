/*
 * Runs the detail screen of one camera video: shows frames taken from it in strips, downloads it
 * to the phone, deletes it on the camera, and shares a picture mixed from the frames. Setting the
 * item opens the frame generator, whose frames feed the strips and later the shared picture. A
 * download is described by isDownloadingFile_ and saveTicket_; stopDownLoadFile resets both along
 * with the buttons, while abandonDownload resets them without touching a view. Blocks given to
 * services and alerts hold the screen weakly, so answers arriving after it is gone do nothing. A
 * successful deletion ends in leaveDeletedFile.
 */
#include "album/KSMediaDetailViewController.h"

#include <cstdio>
#include <utility>

#include "album/KSAlbumFileManger.h"
#include "album/KSAlbumPopTipView.h"
#include "album/KSCameraFileRemoval.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSMediaDetailImageViewController.h"
#include "album/KSShareLongPicture.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSSystemInfoUtil.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

const char* const kZeroPercent = "0.0%";

using platform::L;

// The format's first "%@" (or "%s") filled with the argument.
std::string withArgument(std::string format, const std::string& argument) {
    // Both marks are two characters long, hence the fixed length in replace. "%@" is looked for
    // first, even when a "%s" stands before it: "Not on %@" with "X" gives "Not on X". A format
    // with neither mark comes back unchanged and the argument is dropped.
    for (const char* mark : {"%@", "%s"})
        if (auto at = format.find(mark); at != std::string::npos) return format.replace(at, 2, argument);
    return format;
}

// Null when the application has no delegate or the delegate has no window; clickDeleteItem then
// shows no sheet.
std::shared_ptr<Window> keyWindow() {
    auto* d = Application::shared().delegate();
    return d ? d->window() : nullptr;
}

}  // namespace

// ---- Life

KSMediaDetailViewController::KSMediaDetailViewController() = default;

// Returns null and pushes nothing without a video or when the page is in no navigation controller.
// The item is set before the push, while the view is not loaded yet: frames can start at once, and
// the file size is filled in later, when the label is built.
std::shared_ptr<KSMediaDetailViewController> KSMediaDetailViewController::openFrom(ViewController& page, Video video) {
    auto* nav = page.navigationController();
    if (!video || !nav) return nullptr;
    auto screen = std::make_shared<KSMediaDetailViewController>();
    screen->setHidesBottomBarWhenPushed(true);
    screen->setMediaItem(std::move(video));
    nav->pushViewController(screen, true);
    return screen;
}

KSMediaDetailViewController::~KSMediaDetailViewController() {
    // By now the weak pointers held by the blocks have expired, so a late frame or download report
    // finds no screen. abandonDownload suits a destructor because it needs neither a view nor a
    // weak pointer to this object.
    frames_.cancel();
    abandonDownload();
    closeModalView();
}

void KSMediaDetailViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    view().setBackgroundColor(Color::rgb255(28, 28, 28));
    setTitle(L("album_video_detail"));
    setNavRightAndLeftBarButton();
    initPicDisplayCollectionView();
    // With the back swipe off, leaving goes through the back button, where
    // baseNavLeftButtonPressed can ask about a running download first.
    baseInteractivePopGestureRecognizerEnable(false);
    // From here on the command server's success reports reach httpRequestSuccessed. This needs a
    // shared pointer to the screen, which a constructor could not supply yet.
    KSHTTPCommandSever::shareHttpSever().setDelegate(
        std::static_pointer_cast<KSHTTPCommandServerDelegate>(weakSelf(this).lock()));
}

void KSMediaDetailViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::rgb255(28, 28, 28), {1, 1}));
}

void KSMediaDetailViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    // No further frames are wanted once the screen starts to leave; those already delivered stay
    // in the strips and can still be shared.
    frames_.cancel();
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSMediaDetailViewController::viewDidDisappear(bool animated) {
    DDBaseViewController::viewDidDisappear(animated);
    // Gone from its navigation stack without the user's answer: the download goes with it.
    auto* nav = navigationController();
    // Disappearing is not the same as leaving: with the photo detail pushed on top, this screen is
    // still in the stack and its download goes on. Without a navigation controller the flag stays
    // false, which counts as having left.
    bool inStack = false;
    if (nav)
        for (const auto& vc : nav->viewControllers()) inStack = inStack || vc.get() == this;
    if (!inStack) abandonDownload();
}

void KSMediaDetailViewController::setNavRightAndLeftBarButton() {
    auto weak = weakSelf(this);
    // The bar's pictures in their own colours.
    auto original = [](const char* name) {
        auto p = Picture::named(name);
        return p ? p->withRenderingMode(Picture::RenderingMode::AlwaysOriginal) : nullptr;
    };
    auto remove = std::make_shared<Button>(ButtonType::System, Rect(0, 0, 40, 40));
    remove->setImage(original("camera_video_delete_normal"), StateNormal);
    if (auto p = original("camera_video_delete_select")) remove->setImage(p, StateHighlighted);
    remove->setAccessibilityIdentifier("detail.delete");
    remove->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->clickDeleteItem();
    });
    auto share = std::make_shared<Button>(ButtonType::Custom, Rect(0, 0, 40, 40));
    if (auto p = original("icon_topshare_nor")) share->setImage(p, StateNormal);
    share->setAccessibilityIdentifier("detail.share");
    share->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->checkIsCanBeSharedItem();
    });
    navigationItem().setRightBarButtonItems({BarButtonItem::withCustomView(remove), BarButtonItem::withCustomView(share)});
    baseSetDefaultNavLeftButtonIsBack();
    if (auto item = baseButtonItemLeft(); item && item->customView) item->customView->setAccessibilityIdentifier("detail.back");
}

void KSMediaDetailViewController::initPicDisplayCollectionView() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    auto self = weakSelf(this).lock();
    // The strips come first because initDownloadButtonUI places its buttons below the thumbnail
    // strip's frame. The screen is registered as data source and delegate, and its own methods for
    // those roles pass the calls back to strips_.
    strips_.addTo(view(), std::static_pointer_cast<CollectionViewDataSource>(self),
                  std::static_pointer_cast<CollectionViewDelegate>(self));

    // The label's right edge keeps a margin that scales with the width. On a 414 by 736 screen
    // this gives x = 414 - 10 - 120 = 284, y = about 116.6 - 10 - 20 = 86.6, and a size of 120 by
    // 20.
    sizeLabel_ = std::make_shared<Label>(Rect(W - W * 10 / 414 - W * 120 / 414, H * 90 / 568 - H * 10 / 736 - H * 20 / 736,
                                              W * 120 / 414, H * 20 / 736));
    sizeLabel_->setTextColor(Color::whiteColor());
    sizeLabel_->setTextAlignment(TextAlignment::Right);
    sizeLabel_->setFont(Font::systemFont(16));
    sizeLabel_->setAccessibilityIdentifier("detail.size");
    // openFrom sets the item before this label exists, so the size has to be filled in here as
    // well as in setMediaItem.
    showFileSize();
    view().addSubview(sizeLabel_);

    initDownloadButtonUI();
}

void KSMediaDetailViewController::initDownloadButtonUI() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    auto weak = weakSelf(this);
    auto download = Picture::named("file_download");
    const Size size = download ? download->size() : Size{60, 60};
    const double top = strips_.thumDisplayCollection()->frame().maxY();
    const double bottom = H - 20 - 44;
    const Rect frame((W - size.width) / 2, (top + bottom) / 2 - size.height / 2, size.width, size.height);

    downLoadButton_ = std::make_shared<Button>(ButtonType::Custom, frame);
    downLoadButton_->setImage(download, StateNormal);
    downLoadButton_->setAccessibilityIdentifier("detail.download");
    downLoadButton_->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->clickDownLoadButton();
    });
    view().addSubview(downLoadButton_);

    // Shares the download button's frame, so either can replace the other without a shift. It is
    // built but not added to the view; clickDownLoadButton puts it in when a download begins.
    cancelDownloadButton_ = std::make_shared<Button>(ButtonType::Custom, frame);
    cancelDownloadButton_->setImage(Picture::named("icon_downloading"), StateNormal);
    cancelDownloadButton_->setAccessibilityIdentifier("detail.cancelDownload");
    cancelDownloadButton_->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->clickCancelDownloadButton();
    });

    // The ring is a square as wide as the button and will sit inside it, so its centre is in the
    // button's own coordinates: in a button 60 by 70 it is 60 by 60, centred at (30, 35).
    const double c = frame.width();
    downloadProgress_ = std::make_shared<KSCircularProgressView>(Rect(0, 0, c, c), Color::whiteColor(),
                                                                 Color::rgb255(29, 73, 123), W * 5 / 414);
    downloadProgress_->setCenter({c / 2, frame.height() / 2});
    downloadProgress_->delegate = std::static_pointer_cast<KSCircularProgressViewDelegate>(weak.lock());
    downloadProgress_->setAccessibilityIdentifier("detail.progress");

    // A user who has had this tip before gets none, and popTipView_ stays null; that is why its
    // later uses check it. It is built hidden and waits for the first frame.
    if (!KSUserDefaultsUtils::boolValueWithKey(KSAlbumPopTipView::kHadShowKey)) {
        popTipView_ = KSAlbumPopTipView::make(L("album_user_wifi_download_tip"), Font::systemFont(14), *downLoadButton_, view());
        popTipView_->setAccessibilityIdentifier("detail.wifiTip");
        popTipView_->hidenPopTipView();
    }
    progressTipView_ = KSAlbumPopTipView::make(kZeroPercent, Font::systemFont(14), *downLoadButton_, view());
    progressTipView_->setTitleStr(kZeroPercent);
    progressTipView_->setAccessibilityIdentifier("detail.progressTip");
    progressTipView_->hidenPopTipView();
}

// ---- Frames

void KSMediaDetailViewController::setMediaItem(Video video) {
    // The item must be stored first, since both calls below read it. Before the view is loaded,
    // the size call has no label and does nothing.
    mediaItem_ = std::move(video);
    showFileSize();
    initImageGenertor();
}

void KSMediaDetailViewController::showFileSize() {
    if (sizeLabel_ && mediaItem_)
        sizeLabel_->setText(KSFileUtilPlus::formatByteCount(KSAlbumSaveService::fileByteCount(*mediaItem_)));
}

void KSMediaDetailViewController::initImageGenertor() {
    if (!mediaItem_) return;
    auto weak = weakSelf(this);
    // Opening the video delivers its length in seconds, which generate needs, so the request for
    // frames is made from this block and not right after the call.
    frames_.open(mediaItem_->videoUrl(), [weak](double seconds) {
        auto self = weak.lock();
        if (!self) return;
        self->itemSeconds_ = seconds;
        self->getFrameAtTimeOfMedia();
    });
}

void KSMediaDetailViewController::getFrameAtTimeOfMedia() {
    auto weak = weakSelf(this);
    frames_.generate(
        itemSeconds_,
        [weak](double requested, PicturePtr frame, PicturePtr thumb) {
            if (auto self = weak.lock()) self->frameArrived(requested, std::move(frame), std::move(thumb));
        },
        [weak] {
            if (auto self = weak.lock()) self->allFramesFailed();
        });
}

void KSMediaDetailViewController::frameArrived(double requested, PicturePtr frame, PicturePtr thumb) {
    frameTimesDelivered_.push_back(requested);
    // A result of 1 means this was the first frame, the moment the Wi-Fi tip is brought up. It is
    // marked as shown only if it has a superview afterwards, so a tip that did not come up does
    // not count as seen. A tip already removed by a download tap is null here and skipped.
    if (strips_.append(std::move(frame), std::move(thumb)) == 1 && popTipView_) {
        popTipView_->showPopTipViewWithAnimation(true);
        if (!KSUserDefaultsUtils::boolValueWithKey(KSAlbumPopTipView::kHadShowKey) && popTipView_->superview())
            KSAlbumPopTipView::hadShowForUser();
    }
}

void KSMediaDetailViewController::allFramesFailed() {
    // Runs when no frame could be made. The alert only informs: the screen stays open and the
    // video can still be downloaded or deleted, but clickShareItem will find no frames to mix.
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), UIDeviceDeviceInfo::platformInfo() + " " + L("iphone_cannot_support_get_video_preview"), nullptr, L("app_confirm"), nullptr, {});
    alert->show();
}

// ---- Strips

int KSMediaDetailViewController::numberOfItems(CollectionView& view, int section) {
    return strips_.numberOfItems(view, section);
}

std::shared_ptr<CollectionViewCell> KSMediaDetailViewController::cellForItem(CollectionView& view, IndexPath ip) {
    return strips_.cellForItem(view, ip);
}

void KSMediaDetailViewController::didSelectItem(CollectionView& view, IndexPath ip) { strips_.didSelectItem(view, ip); }

void KSMediaDetailViewController::didDeselectItem(CollectionView& view, IndexPath ip) { strips_.didDeselectItem(view, ip); }

void KSMediaDetailViewController::scrollViewWillBeginDragging(ScrollView& view) { strips_.scrollViewWillBeginDragging(view); }

void KSMediaDetailViewController::scrollViewDidScroll(ScrollView& view) { strips_.scrollViewDidScroll(view); }

void KSMediaDetailViewController::scrollViewDidEndDragging(ScrollView& view, bool willDecelerate) {
    strips_.scrollViewDidEndDragging(view, willDecelerate);
}

void KSMediaDetailViewController::scrollViewDidEndDecelerating(ScrollView& view) {
    strips_.scrollViewDidEndDecelerating(view);
}

// ---- Download

void KSMediaDetailViewController::clickDownLoadButton() {
    // The flag is set before the "already downloaded" question is asked, so it also keeps a second
    // tap from opening a second question or save.
    if (!mediaItem_ || isDownloadingFile_) return;
    if (!hasAlbumAccessRight()) return;
    if (popTipView_) {
        popTipView_->removeFromSuperview();
        popTipView_.reset();
    }
    // Checked before the buttons are swapped, so a refusal leaves the download button in place for
    // another try.
    if (!KSAlbumSaveService::shared().hasRoomFor(*mediaItem_)) {
        toast(L("album_system_no_space_download_failed"));
        return;
    }
    // From here the screen counts as downloading, even while the question below is open and
    // saveTicket_ is still 0. Back, share and delete therefore treat an unanswered question like a
    // running transfer. Answering no calls stopDownLoadFile, which undoes the swap; answering yes
    // goes on to downloadFile.
    downLoadButton_->removeFromSuperview();
    view().addSubview(cancelDownloadButton_);
    isDownloadingFile_ = true;
    if (KSAlbumSaveService::shared().wasSavedBefore(mediaItem_)) {
        auto weak = weakSelf(this);
        auto alert = DDAlertView::alertViewWithTitle(
            L("album_file_downloaded"), L("album_file_download_or_no"),
            [weak] {
                if (auto self = weak.lock()) self->stopDownLoadFile();
            },
            L("app_cancel"),
            [weak](int) {
                if (auto self = weak.lock()) self->downloadFile();
            },
            {L("app_confirm")});
        alert->show();
        return;
    }
    downloadFile();
}

void KSMediaDetailViewController::downloadFile() {
    if (!isDownloadingFile_) return;  // stopped while the question was open
    progressTipView_->showPopTipViewWithAnimation(true);
    // The service reports only while this save is the screen's (its ticket is dropped on stop).
    auto weak = weakSelf(this);
    saveTicket_ = KSAlbumSaveService::shared().save(
        mediaItem_,
        [weak](float p) {
            auto self = weak.lock();
            if (!self) return;
            // The ring joins the cancel button with the first progress report, so nothing is drawn
            // while the transfer has reported nothing. stopDownLoadFile takes it out again, and
            // the next download adds it anew.
            if (!self->downloadProgress_->superview()) self->cancelDownloadButton_->addSubview(self->downloadProgress_);
            self->downloadProgress_->setProgress(p);
            char text[32];
            // The fraction becomes a percentage with one decimal: 0.4567 gives "45.7%". The
            // doubled percent sign prints a single one.
            std::snprintf(text, sizeof text, "%.1f%%", double(p) * 100);
            self->progressTipView_->setTitleStr(text);
        },
        [weak](const KSAlbumSaveService::Result& result) {
            if (auto self = weak.lock()) self->saveFinished(result);
        },
        [weak] {
            if (auto self = weak.lock()) self->saveMediaFile();
        });
}

// The file arrived: the bubble goes while the service keeps it.
void KSMediaDetailViewController::saveMediaFile() {
    progressTipView_->hidenPopTipView();
    // Reset here so that the bubble does not open with the old percentage the next time it is
    // shown.
    progressTipView_->setTitleStr(kZeroPercent);
}

void KSMediaDetailViewController::saveFinished(const KSAlbumSaveService::Result& result) {
    using Outcome = KSAlbumSaveService::Outcome;
    // Two outcomes share a branch because they differ in the toast alone. Whatever the outcome,
    // stopDownLoadFile runs, so the screen is ready for another download.
    switch (result.outcome) {
    case Outcome::SavedToLibrary:
        // Stopping first puts the download button back, and the toast is then placed above it.
        stopDownLoadFile();
        toast(L("album_video_saved_system_album"));
        return;
    case Outcome::DownloadFailed:
        stopDownLoadFile();
        toast(L("album_video_download_failed"));
        return;
    case Outcome::SavedToAppFolder:
    case Outcome::NotKept:
        saveVideoFileToSandBox(result);
        return;
    }
}

void KSMediaDetailViewController::saveVideoFileToSandBox(const KSAlbumSaveService::Result& result) {
    // The toast comes before the stop here, so it is placed above the cancel button; both buttons
    // have the same frame, so the position is the same. The failure text has the device model
    // filled in.
    if (result.outcome == KSAlbumSaveService::Outcome::SavedToAppFolder)
        toast(L("album_video_saved_local_album"));
    else
        toast(withArgument(L("album_not_support_save_album"), KSSystemInfoUtil::getCurrentDeviceModel()));
    stopDownLoadFile();
}

void KSMediaDetailViewController::toast(const std::string& text) {
    // The download button (or the cancel button in its place) stays in sight above the toast.
    const View* button = cancelDownloadButton_ && cancelDownloadButton_->superview() ? cancelDownloadButton_.get()
                                                                                     : downLoadButton_.get();
    // Before the view is loaded neither button exists, and the toast appears without an anchor.
    if (button)
        QuickNoteView::toastAbove(*button, text);
    else
        QuickNoteView::toasWithText(text);
}

// Brings the screen back to its idle state from any stage: a running transfer, an open question, a
// finished save, or no download at all, as when clickDeleteItem calls it. The null checks let it
// run before the views are built. Frame generation is cancelled too, not just the download.
void KSMediaDetailViewController::stopDownLoadFile() {
    frames_.cancel();
    isDownloadingFile_ = false;
    // The ticket is cleared before the service is told to stop, so from here on the screen owns no
    // save, and the "keep going" answer in askToStopDownload finds 0 and does not resume.
    const auto ticket = std::exchange(saveTicket_, 0);
    if (downloadProgress_) {
        downloadProgress_->setProgress(0);
        downloadProgress_->removeFromSuperview();
    }
    if (progressTipView_) {
        progressTipView_->hidenPopTipView();
        progressTipView_->setTitleStr(kZeroPercent);
    }
    if (cancelDownloadButton_) cancelDownloadButton_->removeFromSuperview();
    // Added only when it is out of the view, since a call without a running download finds it
    // still there.
    if (downLoadButton_ && !downLoadButton_->superview()) view().addSubview(downLoadButton_);
    // Without an item there is no file to name to the service, so the ticket alone is dropped.
    if (mediaItem_) KSAlbumSaveService::shared().stop(ticket, mediaItem_);
    else KSAlbumSaveService::shared().forget(ticket);
}

void KSMediaDetailViewController::abandonDownload() {
    // Both are tested because the flag is already true while the "already downloaded" question is
    // open and the ticket still 0. After one call both are cleared, so the destructor's call
    // following viewDidDisappear returns here.
    if (!isDownloadingFile_ && saveTicket_ == 0) return;
    isDownloadingFile_ = false;
    // Only the transfer of this screen's file: another screen's download is left alone.
    KSAlbumSaveService::shared().abandon(std::exchange(saveTicket_, 0), mediaItem_);
}

void KSMediaDetailViewController::askToStopDownload(std::function<void()> confirmed) {
    // The transfer is held while the user decides. Keeping it resumes the service, but only if the
    // screen still has a ticket; confirming stops it and then runs the given step. That step may
    // be empty, as for the cancel button, which has nothing to do afterwards.
    KSAlbumSaveService::shared().pause();
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("album_downloading_file"), L("album_sure_cancel_task"),
        [weak] {
            auto self = weak.lock();
            if (self && self->saveTicket_ != 0) KSAlbumSaveService::shared().resume();
        },
        L("app_cancel"),
        [weak, confirmed](int) {
            auto self = weak.lock();
            if (!self) return;
            self->stopDownLoadFile();
            if (confirmed) confirmed();
        },
        {L("app_confirm")});
    alert->show();
}

void KSMediaDetailViewController::clickCancelDownloadButton() {
    if (!isDownloadingFile_) return;
    askToStopDownload(nullptr);
}

void KSMediaDetailViewController::baseNavLeftButtonPressed(Button& sender) {
    if (!isDownloadingFile_) {
        DDBaseViewController::baseNavLeftButtonPressed(sender);
        return;
    }
    auto weak = weakSelf(this);
    // The answer comes after this call has returned, so the button is held by a shared pointer
    // until then; the base handler needs it as its sender.
    auto hold = std::static_pointer_cast<Button>(sender.shared_from_this());
    askToStopDownload([weak, hold] {
        if (auto self = weak.lock()) self->DDBaseViewController::baseNavLeftButtonPressed(*hold);
    });
}

// ---- Delete

void KSMediaDetailViewController::clickDeleteItem() {
    // A running download has to be cancelled by the user before deleting; this path offers no way
    // to stop it.
    if (isDownloadingFile_) {
        auto alert = DDAlertView::alertViewWithTitle(L("app_tips"), L("album_downloading_can_not_delete"), nullptr,
                                                     L("album_ok"), nullptr, {});
        alert->show();
        return;
    }
    auto window = keyWindow();
    if (!window) return;
    auto weak = weakSelf(this);
    auto sheet = DDActionSheet::actionSheetWithTitle(
        L("album_file_will_delete"), nullptr, L("app_cancel"),
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Also cancels frame generation, so this screen stops reading the video before its
            // removal is requested.
            self->stopDownLoadFile();
            self->showHttpWaiting();
            // The request goes out a second after the confirmation, with the waiting view already
            // up. The screen can be gone by then, so the inner block locks the weak pointer again
            // instead of using the outer one. Type 3 is removed with removeFileLock, the others
            // with removeFile.
            RunLoop::main().performAfter(self.get(), "delete", std::chrono::milliseconds(1000), [weak] {
                auto s = weak.lock();
                if (!s || !s->mediaItem_) return;
                if (s->mediaItem_->mediaType() == 3)
                    s->delegateUrgentRecordItem();
                else
                    s->delegateLoopVideoItem();
            });
        },
        L("app_delete"), nullptr, {});
    sheet->showInView(*window);
}

void KSMediaDetailViewController::deleteFinished(bool ok, bool hideWaitingOnSuccess) {
    // On failure the waiting view goes and the screen stays with its item, so the user can try
    // again. On success the caller chooses: removeFileLock's path hides the waiting view before
    // leaving, removeFile's path leaves with it up.
    if (!ok) {
        hideWaiting();
        toast(L("album_image_delete_fail"));
        return;
    }
    if (hideWaitingOnSuccess) hideWaiting();
    leaveDeletedFile();
}

// The file is gone from the camera: out of the catalogue, and back to the album's root.
void KSMediaDetailViewController::leaveDeletedFile() {
    KSAlbumFileManger::shareFileManager().removeAnObject(mediaItem_);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void KSMediaDetailViewController::delegateUrgentRecordItem() {
    auto weak = weakSelf(this);
    KSCameraFileRemoval::removeFileLock(mediaItem_->originalPath(), [weak](bool removed) {
        if (auto self = weak.lock()) self->deleteFinished(removed, true);
    });
}

void KSMediaDetailViewController::delegateLoopVideoItem() {
    auto weak = weakSelf(this);
    KSCameraFileRemoval::removeFile(mediaItem_->originalPath(), [weak](bool removed) {
        if (auto self = weak.lock()) self->deleteFinished(removed, false);
    });
}

void KSMediaDetailViewController::httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json&) {
    // A success report for "4003" also counts as the file being gone, which makes this a second
    // way into leaveDeletedFile beside deleteFinished. Reports for other commands are ignored.
    if (server.command() != "4003" || !mediaItem_) return;
    // Popping can release the navigation stack's hold on this screen while its own method is still
    // running; this pointer keeps it alive until the return.
    auto keep = shared_from_this();
    leaveDeletedFile();
}

// ---- Share

void KSMediaDetailViewController::checkIsCanBeSharedItem() {
    if (!isDownloadingFile_) {
        clickShareItem();
        return;
    }
    auto weak = weakSelf(this);
    // Unlike askToStopDownload, this does not pause the transfer, so declining needs no block. The
    // download may end while the question is open; stopDownLoadFile can then run a second time
    // before the sharing starts.
    auto alert = DDAlertView::alertViewWithTitle(
        L("album_share"), L("album_video_download_sure_stop_share"), nullptr, L("app_cancel"),
        [weak](int) {
            auto self = weak.lock();
            if (!self) return;
            self->stopDownLoadFile();
            self->clickShareItem();
        },
        {L("app_confirm")});
    alert->show();
}

void KSMediaDetailViewController::clickShareItem() {
    if (!hasAlbumAccessRight()) return;
    const auto& frames = strips_.mediaDataSourceArr();
    // Sharing needs at least one delivered frame, not the whole set: the picture is mixed from
    // those that have arrived so far.
    if (frames.empty()) {
        toast(L("album_least_share_image_wait_download"));
        return;
    }
    // The picture's name goes through the string table too, so a language can bring its own
    // picture.
    auto picture = mixImages(frames, Picture::named(L("biaoqian")));
    saveVideoImage(frames.front(), picture);
}

void KSMediaDetailViewController::saveVideoImage(PicturePtr firstFrame, PicturePtr picture) {
    auto weak = weakSelf(this);
    // The screen is pushed from the block because it needs the library item that keep hands back.
    // If this screen has left its navigation controller in the meantime, nothing is pushed.
    KSShareLongPicture::keep(std::move(firstFrame), std::move(picture), [weak](const PhotoAsset& asset) {
        auto self = weak.lock();
        if (!self) return;
        // The photo detail opens the share sheet for the kept picture at once.
        if (auto* nav = self->navigationController())
            nav->pushViewController(std::make_shared<KSMediaDetailImageViewController>(asset, true), true);
    });
}
