/*
 * Shows one photo on a zooming surface and lets the user save, share or delete it. The photo comes
 * from a camera record in videoInfo_ or a library asset in alAsset_, and which of them is set
 * decides how the picture is loaded, whether save buttons exist and how deletion works.
 * viewDidLoad builds the views before any picture is placed, and setImage then centres it and
 * works out the zoom limit. Saving runs through the shared KSAlbumSaveService, whose answers come
 * back to this screen and lead to stopDownLoadFile after a download. Most callbacks hold the
 * screen weakly, but those of a download keep it alive.
 */
#include "album/KSMediaDetailImageViewController.h"

#include <algorithm>

#include "album/KSAlbumFileManger.h"
#include "album/KSAlbumSaveService.h"
#include "album/KSCameraFileRemoval.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSShareLongPicture.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "share/KSShareView.h"

using platform::Localization;

namespace {

const platform::Color kBackground = platform::Color::rgb255(28, 28, 28);

// std::stod reads the leading number, so "10.3.1" gives 10.3. Text without a number throws and
// gives 0, which counts as older than 9.0 in addBarItems and leaves a library photo without its
// delete button.
double systemVersionNumber() {
    try {
        return std::stod(platform::Device::systemVersion());
    } catch (...) {
        return 0;
    }
}

}  // namespace

KSMediaDetailImageViewController::KSMediaDetailImageViewController(Video videoInfo) {
    setTitle(Localization::string("album_image_look"));
    setHidesBottomBarWhenPushed(true);
    // There is no image view yet, so this only stores the record; viewDidLoad starts the loading.
    setVideoInfo(std::move(videoInfo));
}

// The asset may be empty. Then viewDidLoad finds neither source, the image view stays without a
// picture, and sharing answers with a toast.
KSMediaDetailImageViewController::KSMediaDetailImageViewController(std::optional<platform::PhotoAsset> asset,
                                                                   bool shareImageWhenViewShow)
    : alAsset_(std::move(asset)), isShowShareViewWhenShow_(shareImageWhenViewShow) {
    setTitle(Localization::string(shareImageWhenViewShow ? "album_photo_sampling_share" : "album_image_look"));
    setHidesBottomBarWhenPushed(true);
}

// Only its own alerts: the screen may go long after it left (a download held it), when other
// screens' alerts are open.
KSMediaDetailImageViewController::~KSMediaDetailImageViewController() {
    // The cancel index matters: confirming a deletion removes the file even when the screen is
    // gone, so closing a leftover alert must not count as a yes. Alerts that have already left
    // their superview are passed over.
    for (auto& weak : alerts_)
        if (auto alert = weak.lock(); alert && alert->superview())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
}

void KSMediaDetailImageViewController::showAlert(const std::shared_ptr<DDAlertView>& alert) {
    // The list holds weak pointers and so keeps no alert alive; entries of destroyed alerts are
    // dropped here, or the list would grow with every question asked.
    alerts_.erase(std::remove_if(alerts_.begin(), alerts_.end(), [](const auto& w) { return w.expired(); }), alerts_.end());
    alerts_.push_back(alert);
    alert->show();
}

void KSMediaDetailImageViewController::cameraNotification(const platform::Notification& notification) {
    // The base class handles the notice only while followsCamera() holds; otherwise it ends here.
    if (followsCamera()) DDBaseViewController::cameraNotification(notification);
}

void KSMediaDetailImageViewController::baseNetworkDidChange() {
    if (followsCamera()) DDBaseViewController::baseNetworkDidChange();
}

void KSMediaDetailImageViewController::setVideoInfo(Video videoInfo) {
    videoInfo_ = std::move(videoInfo);
    // Before the view is loaded the record is just kept. Once the image view exists, a new record
    // replaces the shown picture straight away.
    if (imageView_) loadVideoImage();
}

void KSMediaDetailImageViewController::loadVideoImage() {
    if (!videoInfo_) return;
    platform::ImageLoader::Options options;
    options.retryFailed = true;
    auto weak = weakSelf(this);
    // The old picture goes first. Left in place, it could be shared or saved under the new record
    // while the new one is still loading, since both actions take whatever the image view holds.
    imageView_->setImage(nullptr);
    platform::ImageLoader::shared().load(
        videoInfo_->videoUrl(), options,
        [weak](platform::PicturePtr picture, const platform::Data&, std::optional<platform::Error>, bool) {
            // A null picture is passed on as well, and setImage then gives the empty image view
            // its placeholder size.
            if (auto self = weak.lock()) self->setImage(std::move(picture));
        });
}

void KSMediaDetailImageViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    baseSetDefaultNavLeftButtonIsBack();
    baseInteractivePopGestureRecognizerEnable(false);
    view().setBackgroundColor(kBackground);

    // The zooming surface, as large as the screen whatever the bars do (it moves with them).
    scrollView_ = std::make_shared<platform::ScrollView>(view().bounds());
    scrollView_->setMinimumZoomScale(1);
    // The pointer shares ownership with the one that holds the screen but points at its delegate
    // base. shared_from_this needs an existing shared owner, so this can't be done in the
    // constructor.
    scrollView_->delegate = std::shared_ptr<platform::ScrollViewDelegate>(shared_from_this(), this);
    scrollView_->setBackgroundColor(kBackground);
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->setAccessibilityIdentifier("photo-detail-scroll");
    view().addSubview(scrollView_);

    addBarItems();

    imageView_ = std::make_shared<platform::ImageView>(scrollView_->bounds());
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    imageView_->setUserInteractionEnabled(true);
    imageView_->setAccessibilityIdentifier("photo-detail-image");
    scrollView_->addSubview(imageView_);

    // Both views must exist by now, because setImage returns without effect when either is null. A
    // library photo is decoded right here, while a camera photo arrives later through the loader's
    // callback.
    if (alAsset_)
        setImage(getAlAssetImage());
    else
        loadVideoImage();

    auto weak = weakSelf(this);
    auto single = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->tapImgViewHandle();
    });
    auto twice = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->tapImgViewHandleTwice(g);
    });
    twice->numberOfTapsRequired = 2;
    scrollView_->addGestureRecognizer(single);
    imageView_->addGestureRecognizer(twice);
    // The single tap waits until a double tap is ruled out; without this, zooming by double tap
    // would also toggle the bars. The single tap sits on the scroll view, so it works beside the
    // picture too.
    single->requireGestureRecognizerToFail(twice);

    if (videoInfo_) addSaveButtons();
    // This comes last because the share sheet takes its picture from the image view. The flag is
    // set only by the asset constructor, whose picture has been read by this point.
    if (isShowShareViewWhenShow_) clickShareItem();
}

void KSMediaDetailImageViewController::addBarItems() {
    auto weak = weakSelf(this);
    auto itemButton = [](const std::string& image, const std::string& id, std::function<void()> action) {
        auto picture = platform::Picture::named(image);
        // The icon keeps its own colours instead of taking the bar's tint. Should the named
        // picture be missing, the button still gets a 30 by 30 area to tap.
        if (picture) picture = picture->withRenderingMode(platform::Picture::RenderingMode::AlwaysOriginal);
        auto button = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                         platform::Rect(0, 0, picture ? picture->size().width : 30,
                                                                        picture ? picture->size().height : 30));
        button->setImage(picture);
        button->setAccessibilityIdentifier(id);
        button->addAction(platform::TouchUpInside, [action](platform::Control&) { action(); });
        return platform::BarButtonItem::withCustomView(button);
    };
    auto share = itemButton("icon_topshare_nor", "photo-detail-share", [weak] {
        if (auto self = weak.lock()) self->clickShareItem();
    });
    std::vector<std::shared_ptr<platform::BarButtonItem>> items;
    // A library photo can be deleted only where the library has the newer deletion (9.0 on).
    if (videoInfo_ || systemVersionNumber() >= 9.0)
        items.push_back(itemButton("icon_delete_nor", "photo-detail-delete", [weak] {
            if (auto self = weak.lock()) self->clickTrashItem();
        }));
    items.push_back(share);
    navigationItem().setRightBarButtonItems(std::move(items));
}

void KSMediaDetailImageViewController::addSaveButtons() {
    auto weak = weakSelf(this);
    const auto picture = platform::Picture::named("file_download_pic");
    const platform::Size size = picture ? picture->size() : platform::Size{60, 60};
    const platform::Size screen = platform::Screen::bounds();
    // Save and cancel share this one frame, so they can take each other's place during a download
    // without anything moving. Only the save button is added now; downloadImageWithSender brings
    // in the other.
    const platform::Rect frame((view().bounds().width() - size.width) / 2,
                               view().bounds().height() - screen.height * 200 / 667, size.width, size.height);
    saveButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, frame);
    saveButton_->setImage(picture);
    saveButton_->setAccessibilityIdentifier("photo-detail-save");
    saveButton_->addAction(platform::TouchUpInside, [weak](platform::Control& c) {
        if (auto self = weak.lock()) self->clickSaveButton(static_cast<platform::Button*>(&c));
    });
    view().addSubview(saveButton_);

    cancelDownloadButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, frame);
    cancelDownloadButton_->setImage(platform::Picture::named("icon_downloading"));
    cancelDownloadButton_->setAccessibilityIdentifier("photo-detail-cancel-download");
    cancelDownloadButton_->addAction(platform::TouchUpInside, [weak](platform::Control& c) {
        if (auto self = weak.lock()) self->clickCancelDownloadButton(static_cast<platform::Button*>(&c));
    });

    const double w = frame.width();
    downloadProgress_ = std::make_shared<KSCircularProgressView>(
        platform::Rect(0, 0, w, w), platform::Color::whiteColor(), platform::Color::rgb255(29, 73, 123),
        screen.width * 5 / 414);
    // The ring will be a subview of the cancel button, so it is centred in that button's bounds,
    // not in its frame. downloadProgressed attaches it on the first progress report.
    const platform::Rect b = cancelDownloadButton_->bounds();
    downloadProgress_->setCenter({b.midX(), b.midY()});
    downloadProgress_->delegate = std::shared_ptr<KSCircularProgressViewDelegate>(shared_from_this(), this);
    downloadProgress_->setAccessibilityIdentifier("photo-detail-progress");
}

void KSMediaDetailImageViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    auto* nav = navigationController();
    if (!nav) return;
    // The former background is taken once per visit. If this ran again before the screen
    // disappeared, it would otherwise store this screen's own dark background as the one to
    // restore.
    if (!previousBarBackground_) previousBarBackground_ = nav->navigationBar().backgroundImage();
    nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(kBackground, {1, 1}));
    const platform::Size screen = platform::Screen::bounds();
    const bool hidden = nav->isNavigationBarHidden();
    // With the bars visible the view begins kBarsHeight below the top of the screen, so the centre
    // moves up by that much to sit in the middle of the whole screen. With them hidden no shift is
    // needed.
    if (scrollView_) scrollView_->setCenter({screen.width / 2, screen.height / 2 - (hidden ? 0 : kBarsHeight)});
    platform::Application::shared().setStatusBarHidden(hidden);
}

void KSMediaDetailImageViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    // The screen underneath gets its bars and its own bar look back.
    auto* nav = navigationController();
    if (!nav) return;
    if (previousBarBackground_) nav->navigationBar().setBackgroundImage(*previousBarBackground_);
    // Cleared so that the next appearance reads the bar's look afresh. The scroll view isn't moved
    // back here; viewWillAppear sets its centre again from the state of the bars.
    previousBarBackground_.reset();
    if (nav->isNavigationBarHidden()) {
        platform::Application::shared().setStatusBarHidden(false);
        nav->setNavigationBarHidden(false, animated);
        if (saveButton_) saveButton_->setHidden(false);
    }
}

// --- the picture and zooming

void KSMediaDetailImageViewController::setImage(platform::PicturePtr image) {
    // A picture that arrives before viewDidLoad has built the views is dropped.
    if (!imageView_ || !scrollView_) return;
    const platform::Size screen = platform::Screen::bounds();
    if (image)
        imageView_->setImage(image);
    else
        imageView_->setBounds(platform::Rect(0, 0, screen.width, screen.width * 0.5625));
    // When zoomed, the image view is placed within the scaled content; at the minimum zoom the
    // content may be smaller than the scroll view, so the frame gives the middle.
    if (scrollView_->zoomScale() != scrollView_->minimumZoomScale()) {
        const platform::Size c = scrollView_->contentSize();
        imageView_->setCenter({c.width / 2, c.height / 2});
    } else {
        const platform::Rect f = scrollView_->frame();
        imageView_->setCenter({f.width() / 2, f.height() / 2});
    }
    // The largest zoom at least fills the other direction of the screen.
    maxScale_ = kDefaultMaxScale;
    // A 4000 by 2250 picture on a 375 by 667 surface fits at 375 by 210.9. If kDefaultMaxScale
    // times 210.9 falls short of 667, the limit becomes 667 / 210.9, about 3.16, which just fills
    // the height. Pictures that are tall or square do the same with the width. The size test keeps
    // zero out of the divisions.
    if (image && image->size().width > 0 && image->size().height > 0) {
        const double w = image->size().width, h = image->size().height;
        const double W = scrollView_->bounds().width(), H = scrollView_->bounds().height();
        if (w > h) {
            const double fitted = W * h / w;
            if (fitted * kDefaultMaxScale < H) maxScale_ = H / fitted;
        } else {
            const double fitted = H * w / h;
            if (fitted * kDefaultMaxScale < W) maxScale_ = W / fitted;
        }
    }
    scrollView_->setMaximumZoomScale(maxScale_);
}

platform::PicturePtr KSMediaDetailImageViewController::getAlAssetImage() const {
    if (!alAsset_) return nullptr;
    // The copy kept under the same file name wins over the library's file. clickTrashItem removes
    // that copy along with the photo, so it can't outlive it. Null means that neither source gave
    // a picture.
    if (auto copy = KSShareLongPicture::keptCopy(alAsset_->fileName)) return copy;
    if (auto image = platform::Image::decodeFile(alAsset_->filePath)) return platform::Picture::make(std::move(*image));
    return nullptr;
}

void KSMediaDetailImageViewController::resetContentSize() {
    const auto& picture = imageView_ ? imageView_->image() : nullptr;
    if (!picture || picture->size().width <= 0 || picture->size().height <= 0) return;
    platform::Size content = scrollView_->contentSize();
    if (content.width <= 0 || content.height <= 0) return;
    const double w = picture->size().width, h = picture->size().height;
    // Aspect fit leaves empty bands around the picture, and zooming enlarges them with it. Cutting
    // the longer direction to the picture's shape keeps the user from panning into them: at zoom
    // 2, content of 750 by 1334 with a 4000 by 2250 picture becomes 750 by 421.9.
    if (content.width / content.height > w / h)
        content.width = content.height * w / h;
    else
        content.height = content.width * h / w;
    scrollView_->setContentSize(content);
}

platform::View* KSMediaDetailImageViewController::viewForZoomingInScrollView(platform::ScrollView&) {
    return imageView_.get();
}

void KSMediaDetailImageViewController::scrollViewDidZoom(platform::ScrollView& scrollView) {
    // The content size is corrected first because the centre below is computed from it.
    resetContentSize();
    // A picture smaller than the screen stays in the middle.
    const platform::Rect f = scrollView.frame();
    const platform::Size c = scrollView.contentSize();
    // In each direction the larger of frame and content decides. With content of 750 by 421.9 in a
    // 375 by 667 frame the centre is (375, 333.5): free to pan sideways, fixed in the middle
    // vertically.
    imageView_->setCenter({std::max(f.width(), c.width) / 2, std::max(f.height(), c.height) / 2});
}

void KSMediaDetailImageViewController::scrollViewDidEndZooming(platform::ScrollView&, platform::View*, double scale) {
    // A pinch is recorded here so that the next double tap knows whether to zoom in or out.
    currentScale_ = scale;
    resetContentSize();
}

void KSMediaDetailImageViewController::tapImgViewHandleTwice(platform::GestureRecognizer&) {
    // Any zoom above 1 goes back to 1, even one short of the limit; otherwise the tap jumps to the
    // limit that setImage worked out. The new scale is noted at once, without waiting for the
    // animation to end.
    if (currentScale_ > 1) {
        currentScale_ = 1;
        scrollView_->setZoomScale(1, true);
    } else {
        currentScale_ = maxScale_;
        scrollView_->setZoomScale(maxScale_, true);
    }
}

// --- the bars

void KSMediaDetailImageViewController::tapImgViewHandle() {
    // The bars stay put while there is no picture to look at.
    if (!imageView_ || !imageView_->image()) return;
    auto* nav = navigationController();
    if (!nav) return;
    if (nav->isNavigationBarHidden())
        fadeNavigationBarInAnimated(true);
    else
        fadeNavigationBarAwayAnimated(true);
}

// The bar leaves at once here, so the picture moves at once too and stays where it is on the
// screen (the view grows under the bar by what the scroll view moves down).
void KSMediaDetailImageViewController::fadeNavigationBarAwayAnimated(bool animated) {
    auto* nav = navigationController();
    // The guard keeps the shift below in step with the bar. A second call with the bar already
    // gone would move the picture down by another kBarsHeight.
    if (!nav || nav->isNavigationBarHidden()) return;
    if (saveButton_) saveButton_->setHidden(true);
    nav->setNavigationBarHidden(true, animated);
    platform::Application::shared().setStatusBarHidden(true, platform::StatusBarAnimation::Slide);
    const platform::Point c = scrollView_->center();
    scrollView_->setCenter({c.x, c.y + kBarsHeight});
}

void KSMediaDetailImageViewController::fadeNavigationBarInAnimated(bool animated) {
    auto* nav = navigationController();
    if (!nav || !nav->isNavigationBarHidden()) return;
    if (saveButton_) saveButton_->setHidden(false);
    // The status bar first, so the bar comes back under it.
    platform::Application::shared().setStatusBarHidden(false, platform::StatusBarAnimation::Slide);
    nav->setNavigationBarHidden(false, animated);
    const platform::Point c = scrollView_->center();
    // Undoes exactly the shift made when the bar left, so hiding and showing in turn doesn't let
    // the picture drift.
    scrollView_->setCenter({c.x, c.y - kBarsHeight});
}

// --- saving a camera photo

void KSMediaDetailImageViewController::clickSaveButton(platform::Button* sender) {
    if (!videoInfo_ || !hasAlbumAccessRight()) return;
    // A photo saved earlier is saved again only after the user agrees.
    if (!KSAlbumSaveService::shared().wasSavedBefore(videoInfo_)) {
        downloadImageWithSender(sender);
        return;
    }
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        Localization::string("album_file_downloaded"), Localization::string("album_file_download_or_no"), nullptr,
        Localization::string("app_cancel"),
        [weak](int) {
            // The button is looked up again from the screen, because the raw sender pointer might
            // no longer be valid when the answer comes.
            if (auto self = weak.lock()) self->downloadImageWithSender(self->saveButton_.get());
        },
        {Localization::string("app_confirm")});
    showAlert(alert);
}

void KSMediaDetailImageViewController::downloadImageWithSender(platform::Button* sender) {
    if (!videoInfo_) return;
    // A picture already on show is saved directly, with nothing to download. The button is
    // disabled until the save answers, so a second tap can't store a duplicate meanwhile. The
    // callback holds it weakly since it may be gone by then.
    if (auto shown = imageView_ ? imageView_->image() : nullptr) {
        if (sender) sender->setEnabled(false);
        std::weak_ptr<platform::View> button = sender ? sender->weak_from_this() : std::weak_ptr<platform::View>();
        saveImageWithImage(shown, [button](bool, const auto&, const auto&) {
            if (auto b = std::dynamic_pointer_cast<platform::Button>(button.lock())) b->setEnabled(true);
        });
        return;
    }
    // From here until stopDownLoadFile the cancel button stands in for the save button, so no
    // second download can be started from this screen.
    saveButton_->removeFromSuperview();
    view().addSubview(cancelDownloadButton_);
    // The blocks hold the screen: a download finished after the user left still saves.
    auto self = std::static_pointer_cast<KSMediaDetailImageViewController>(shared_from_this());
    KSAlbumSaveService::shared().downloadPicture(
        videoInfo_, [self](float progress) { self->downloadProgressed(progress); },
        [self](platform::PicturePtr picture, bool arrived) {
            // There are three outcomes: a picture, which goes on to be saved; a file that arrived
            // but holds no picture; and no file at all, which just puts the buttons back without a
            // message.
            if (picture)
                self->downloadFinished(std::move(picture));
            else if (arrived)
                self->downloadUnreadable();
            else
                self->stopDownLoadFile();
        });
}

void KSMediaDetailImageViewController::downloadProgressed(float progress) {
    // The ring is attached when the first report comes and taken off by stopDownLoadFile.
    // Comparing the superview avoids adding it again with every report.
    if (downloadProgress_->superview() != cancelDownloadButton_.get()) cancelDownloadButton_->addSubview(downloadProgress_);
    downloadProgress_->setProgress(progress);
}

void KSMediaDetailImageViewController::downloadFinished(platform::PicturePtr picture) {
    imageView_->setImage(picture);
    auto self = std::static_pointer_cast<KSMediaDetailImageViewController>(shared_from_this());
    // The download is closed only after the save has answered, whether it succeeded or not, so the
    // cancel button stays in view until then. The callback holds the screen so that this last step
    // also runs after the user has left.
    saveImageWithImage(picture, [self](bool, const auto&, const auto&) { self->stopDownLoadFile(); });
}

// No picture in what arrived: say so, and drop the unreadable file with the download.
void KSMediaDetailImageViewController::downloadUnreadable() {
    // Stopping first brings the save button back, and the toast is then placed above it.
    stopDownLoadFile();
    toast(weakSelf(this), Localization::string("album_image_save_failed"));
}

// It is static and takes a weak pointer so that callbacks can still show their result once the
// screen has been destroyed.
void KSMediaDetailImageViewController::toast(const std::weak_ptr<KSMediaDetailImageViewController>& screen,
                                             const std::string& text) {
    // A camera photo's toasts rest above its save button, which stays in sight; a screen that
    // is gone has no button to keep clear of.
    auto self = screen.lock();
    if (self && self->saveButton_)
        QuickNoteView::toastAbove(*self->saveButton_, text);
    else
        QuickNoteView::toasWithText(text);
}

void KSMediaDetailImageViewController::saveImageWithImage(platform::PicturePtr image, SaveBlock successBlock) {
    auto weak = weakSelf(this);
    KSAlbumSaveService::shared().saveImage(
        videoInfo_, std::move(image),
        [weak, successBlock](bool success, const std::optional<platform::Error>& error,
                             const std::optional<platform::PhotoAsset>& asset) {
            // The block first: it brings the save button back, which the toast then keeps clear of.
            if (successBlock) successBlock(success, error, asset);
            toast(weak, Localization::string(success ? "album_image_save_success" : "album_image_save_failed"));
        });
}

void KSMediaDetailImageViewController::clickCancelDownloadButton(platform::Button*) {
    // The transfer is held while the question is open. Declining resumes it, and confirming ends
    // it through stopDownLoadFile. Resuming needs only the shared service, so that handler
    // captures nothing.
    KSAlbumSaveService::shared().pause();
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        Localization::string("album_downloading_file"), Localization::string("album_sure_cancel_task"),
        [] { KSAlbumSaveService::shared().resume(); }, Localization::string("app_cancel"),
        [weak](int) {
            if (auto self = weak.lock()) self->stopDownLoadFile();
        },
        {Localization::string("app_confirm")});
    showAlert(alert);
}

// The ring lies over the cancel button and receives the taps meant for it, so they are handed on.
void KSMediaDetailImageViewController::progressViewWasTapped() { clickCancelDownloadButton(cancelDownloadButton_.get()); }

void KSMediaDetailImageViewController::stopDownLoadFile() {
    // Shared ending for a cancelled, failed, unreadable or finished download. It may run twice
    // without harm to the buttons, since the save button is added only if it isn't already in this
    // view. A library photo has no download and leaves here.
    if (!videoInfo_) return;
    if (downloadProgress_) {
        // The same ring serves the next download, which should begin empty.
        downloadProgress_->setProgress(0);
        downloadProgress_->removeFromSuperview();
    }
    if (cancelDownloadButton_) cancelDownloadButton_->removeFromSuperview();
    // isViewLoaded comes before view(), because asking an unloaded controller for its view would
    // create it.
    if (saveButton_ && isViewLoaded() && saveButton_->superview() != &view()) view().addSubview(saveButton_);
    KSAlbumSaveService::shared().stop(0, videoInfo_);
}

// --- sharing

void KSMediaDetailImageViewController::clickShareItem() {
    auto picture = imageView_ ? imageView_->image() : nullptr;
    if (!picture) {
        toast(weakSelf(this), Localization::string("album_downloaded_share"));
        return;
    }
    auto& sheet = KSShareView::shareInstance();
    // The sheet is one shared object, so the type, picture, texts and delegate are set on every
    // use; otherwise values from an earlier use could remain. The delegate is what leads back to
    // shareViewMoreButtonClicked.
    sheet.setShareType(0);
    sheet.setShareImage(picture);
    sheet.setTitle(Localization::string("album_kestro_recorder_share"));
    sheet.setLabelTitle(Localization::string("album_share_photo"));
    sheet.setDelegate(std::shared_ptr<KSShareViewDelegate>(shared_from_this(), this));
    sheet.show();
}

void KSMediaDetailImageViewController::shareViewMoreButtonClicked(KSShareView&) {
    auto picture = imageView_ ? imageView_->image() : nullptr;
    // The picture is read afresh when the button is pressed, as it may have changed since the
    // share sheet opened.
    if (!picture) return;
    auto sheet = std::make_shared<platform::ActivityViewController>(std::vector<platform::ActivityItem>{picture},
                                                                     std::vector<std::shared_ptr<platform::Activity>>{});
    sheet->excludedActivityTypes = {platform::ActivityType::PostToWeibo};
    auto weak = weakSelf(this);
    sheet->completionHandler = [weak](std::optional<std::string>, bool completed) {
        // Closing the system sheet without sharing stays silent.
        if (completed) toast(weak, Localization::string("album_share_success"));
    };
    presentViewController(sheet, true);
}

// --- deleting

void KSMediaDetailImageViewController::clickTrashItem() {
    auto weak = weakSelf(this);
    if (alAsset_) {
        // The name is copied because the answer may come after the screen, and the asset with it,
        // is gone. The kept copy is removed only after the library reports success, so a refused
        // deletion leaves both in place. This path shows no alert of its own.
        const std::string name = alAsset_->fileName;
        KSCarCameraLocalAlbumManager::shareInstance().deleteAlbumFileiOS8(
            {*alAsset_}, [weak, name](bool success, const auto&, const auto&) {
                if (!success) return;
                KSShareLongPicture::removeCopy(name);
                if (auto self = weak.lock())
                    if (auto* nav = self->navigationController()) nav->popViewController(true);
            });
        return;
    }
    if (!videoInfo_) return;
    // The path is captured by value, so once the user has confirmed, the removal doesn't depend on
    // the screen still being there.
    const std::string path = videoInfo_->originalPath();
    auto alert = DDAlertView::alertViewWithTitle(
        "", Localization::string("album_image_delete_sure"), nullptr, Localization::string("app_cancel"),
        [weak, path](int) {
            // The answer is posted once more before it touches the screen.
            KSCameraFileRemoval::removeFile(path, [weak](bool removed) {
                if (!removed) {
                    platform::RunLoop::main().post(
                        [weak] { toast(weak, Localization::string("album_image_delete_fail")); });
                    return;
                }
                platform::RunLoop::main().post([weak] {
                    // The file list is requested again even if the screen has gone, since the file
                    // no longer exists either way. Only going back needs the screen and its
                    // navigation controller.
                    KSAlbumFileManger::requestFileList();
                    if (auto self = weak.lock())
                        if (auto* nav = self->navigationController()) nav->popViewController(true);
                });
            });
        },
        {Localization::string("app_delete")});
    // Going through showAlert records the alert, which lets the destructor close it if it is still
    // open.
    showAlert(alert);
}
