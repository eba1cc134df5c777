#include "album/KSMediaDetailViewController.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "album/KSAlbumFileManger.h"
#include "album/KSAlbumPopTipView.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraVideo.h"
#include "album/KSMediaDetailCollectionViewCell.h"
#include "album/KSMediaDetailImageViewController.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSSystemInfoUtil.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/DispatchQueue.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const char* const kMediaCellId = "media_display_collection_view_identifier";
const char* const kThumCellId = "thum_display_collection_view_identifier";
const char* const kZeroPercent = "0.0%";

using platform::L;

// The format's first "%@" (or "%s") filled with the argument.
std::string withArgument(std::string format, const std::string& argument) {
    for (const char* mark : {"%@", "%s"})
        if (auto at = format.find(mark); at != std::string::npos) return format.replace(at, 2, argument);
    return format;
}

std::int64_t byteCount(const std::string& text) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : static_cast<std::int64_t>(v);
}

std::shared_ptr<Window> keyWindow() {
    auto* d = Application::shared().delegate();
    return d ? d->window() : nullptr;
}

// One extraction of frames: the generator (once made) and the failures counted by the
// generator's handlers, shared with the cancel of the main thread.
struct Extraction {
    std::mutex mutex;
    std::shared_ptr<AssetImageGenerator> generator;
    bool cancelled = false;
    int failures = 0;

    void cancel() {
        std::shared_ptr<AssetImageGenerator> g;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            g = generator;
        }
        if (g) g->cancelAllFrameGeneration();
    }
};

std::map<std::uint64_t, std::shared_ptr<Extraction>>& extractions() {
    static std::map<std::uint64_t, std::shared_ptr<Extraction>> all;  // main thread only
    return all;
}
std::uint64_t nextExtractionId() {
    static std::uint64_t next = 0;
    return ++next;
}

}  // namespace

// ---- Rules

std::optional<std::vector<double>> KSMediaDetailViewController::frameTimes(double seconds) {
    // A duration of 0 or one nobody knows would ask nine times for the same (or no) picture.
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    std::vector<double> times;
    for (int i = 0; i < kFrameCount; ++i) times.push_back(static_cast<float>(i * seconds / (kFrameCount - 1)));
    return times;
}

Rect KSMediaDetailViewController::thumbnailCropRect(Size frame) {
    const double width = std::min(frame.height * 4 / 3, frame.width);
    return Rect((frame.width - width) / 2, 0, width, frame.height);
}

Size KSMediaDetailViewController::mixedImageSize(const std::vector<Size>& frames, std::optional<Size> label) {
    double height = 12;
    for (const auto& f : frames)
        if (f.width > 0) height += 640 * f.height / f.width + 4.5;
    if (label && label->width > 0) height += 640 * label->height / label->width;
    return {652, height};
}

PicturePtr KSMediaDetailViewController::mixImages(const std::vector<PicturePtr>& frames, PicturePtr label) {
    std::vector<Image> pictures;
    std::vector<Size> sizes;
    auto redraw = [&](const PicturePtr& p) -> std::optional<Image> {
        if (!p || p->bitmap().isEmpty()) return std::nullopt;
        const Size s = p->size();
        const double h = 640 * s.height / s.width;
        auto out = p->bitmap().resized(640, std::max(1, static_cast<int>(std::lround(h))));
        if (out) {
            out->setScale(1);
            sizes.push_back({640, h});
        }
        return out;
    };
    for (const auto& f : frames)
        if (auto r = redraw(f)) pictures.push_back(std::move(*r));
    if (pictures.empty()) return nullptr;
    std::optional<Size> labelSize;
    std::optional<Image> labelPicture = redraw(label);
    if (labelPicture) {
        labelSize = sizes.back();
        sizes.pop_back();
    }
    const Size canvasSize = mixedImageSize(sizes, labelSize);
    Image canvas(652, static_cast<int>(std::ceil(canvasSize.height)), 1.0);
    canvas.fill({28, 28, 28, 255});
    auto draw = [&](const Image& picture, double y) {
        const int top = static_cast<int>(std::lround(y));
        for (int row = 0; row < picture.pixelHeight(); ++row) {
            const int cy = top + row;
            if (cy < 0 || cy >= canvas.pixelHeight()) continue;
            std::uint8_t* dst = canvas.bytes() + cy * canvas.stride() + 6 * 4;
            const std::uint8_t* src = picture.bytes() + row * picture.stride();
            for (int x = 0; x < picture.pixelWidth(); ++x, dst += 4, src += 4) {
                // Over the dark background.
                const int a = src[3];
                for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + dst[c] * (255 - a)) / 255);
                dst[3] = 255;
            }
        }
    };
    double y = 6;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        draw(pictures[i], y);
        y += sizes[i].height + 4.5;
    }
    if (labelPicture) draw(*labelPicture, y);
    return Picture::make(std::move(canvas));
}

void KSMediaDetailViewController::setFreeSpaceSourceForTesting(FreeSpaceSource source) {
    KSAlbumSaveService::setFreeSpaceSourceForTesting(std::move(source));
}

// ---- Life

KSMediaDetailViewController::KSMediaDetailViewController() = default;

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
    cancelFrames();
    abandonDownload();
    closeModalView();
}

void KSMediaDetailViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    view().setBackgroundColor(Color::rgb255(28, 28, 28));
    setTitle(L("album_video_detail"));
    setNavRightAndLeftBarButton();
    initPicDisplayCollectionView();
    baseInteractivePopGestureRecognizerEnable(false);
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
    cancelFrames();
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSMediaDetailViewController::viewDidDisappear(bool animated) {
    DDBaseViewController::viewDidDisappear(animated);
    // Gone from its navigation stack without the user's answer: the download goes with it.
    auto* nav = navigationController();
    bool inStack = false;
    if (nav)
        for (const auto& vc : nav->viewControllers()) inStack = inStack || vc.get() == this;
    if (!inStack) abandonDownload();
}

void KSMediaDetailViewController::setNavRightAndLeftBarButton() {
    auto weak = weakSelf(this);
    auto remove = std::make_shared<Button>(ButtonType::System, Rect(0, 0, 40, 40));
    remove->setImage(Picture::named("camera_video_delete_normal")
                         ? Picture::named("camera_video_delete_normal")->withRenderingMode(Picture::RenderingMode::AlwaysOriginal)
                         : nullptr,
                     StateNormal);
    if (auto p = Picture::named("camera_video_delete_select"))
        remove->setImage(p->withRenderingMode(Picture::RenderingMode::AlwaysOriginal), StateHighlighted);
    remove->setAccessibilityIdentifier("detail.delete");
    remove->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->clickDeleteItem();
    });
    auto share = std::make_shared<Button>(ButtonType::Custom, Rect(0, 0, 40, 40));
    if (auto p = Picture::named("icon_topshare_nor"))
        share->setImage(p->withRenderingMode(Picture::RenderingMode::AlwaysOriginal), StateNormal);
    share->setAccessibilityIdentifier("detail.share");
    share->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->checkIsCanBeSharedItem();
    });
    navigationItem().setRightBarButtonItems({BarButtonItem::withCustomView(remove), BarButtonItem::withCustomView(share)});
    baseSetDefaultNavLeftButtonIsBack();
    if (auto item = baseButtonItemLeft(); item && item->customView) item->customView->setAccessibilityIdentifier("detail.back");
}

double KSMediaDetailViewController::thumbWidth() const { return Screen::bounds().height * 65 / 667 * 4 / 3; }
double KSMediaDetailViewController::thumbPitch() const { return thumbWidth() + Screen::bounds().height * 5 / 667; }

void KSMediaDetailViewController::initPicDisplayCollectionView() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    const double h = H * 65 / 667, s = H * 5 / 667, tw = 4 * h / 3;
    auto weak = weakSelf(this);

    CollectionViewFlowLayout paging;
    paging.scrollDirection = CollectionViewFlowLayout::Direction::Horizontal;
    paging.itemSize = {W, 9 * W / 16};
    paging.minimumLineSpacing = 0;
    paging.minimumInteritemSpacing = 0;
    mediaDisplayCollection_ = std::make_shared<CollectionView>(Rect(0, H * 90 / 568, W, 9 * W / 16), paging);
    mediaDisplayCollection_->setTag(kMediaDisplayTag);
    mediaDisplayCollection_->pagingEnabled = true;
    mediaDisplayCollection_->alwaysBounceHorizontal = true;
    mediaDisplayCollection_->showsHorizontalScrollIndicator = false;
    mediaDisplayCollection_->showsVerticalScrollIndicator = false;
    mediaDisplayCollection_->setBackgroundColor(Color::rgb255(28, 28, 28));
    mediaDisplayCollection_->registerCell<KSMediaDetailCollectionViewCell>(kMediaCellId);
    mediaDisplayCollection_->setAccessibilityIdentifier("detail.frames");
    mediaDisplayCollection_->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(weak.lock()));
    mediaDisplayCollection_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(weak.lock()));
    view().addSubview(mediaDisplayCollection_);
    const double pagingBottom = mediaDisplayCollection_->frame().maxY();

    CollectionViewFlowLayout strip;
    strip.scrollDirection = CollectionViewFlowLayout::Direction::Horizontal;
    strip.itemSize = {tw, h};
    strip.minimumLineSpacing = s;
    strip.minimumInteritemSpacing = s;
    strip.sectionInset = EdgeInsets{0, (W - tw) / 2, 0, (W - tw) / 2};
    thumDisplayCollection_ = std::make_shared<CollectionView>(Rect(0, pagingBottom + s, W, h), strip);
    thumDisplayCollection_->setTag(kThumDisplayTag);
    thumDisplayCollection_->alwaysBounceHorizontal = true;
    thumDisplayCollection_->showsHorizontalScrollIndicator = false;
    thumDisplayCollection_->showsVerticalScrollIndicator = false;
    thumDisplayCollection_->setBackgroundColor(Color::rgb255(28, 28, 28));
    thumDisplayCollection_->registerCell<KSMediaDetailCollectionViewCell>(kThumCellId);
    thumDisplayCollection_->setAccessibilityIdentifier("detail.thumbs");
    thumDisplayCollection_->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(weak.lock()));
    thumDisplayCollection_->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(weak.lock()));
    view().addSubview(thumDisplayCollection_);
    const double stripBottom = thumDisplayCollection_->frame().maxY();

    // The blue frame of the strip's middle slot.
    const double x0 = (W - tw) / 2;
    for (const Rect& r : {Rect(x0 - s, pagingBottom, tw + 2 * s, s), Rect(x0 - s, stripBottom, tw + 2 * s, s),
                          Rect(x0 - s, pagingBottom + s, s, h), Rect(x0 + tw, pagingBottom + s, s, h)}) {
        auto bar = std::make_shared<View>(r);
        bar->setBackgroundColor(Color::rgb255(29, 73, 123));
        bar->setUserInteractionEnabled(false);
        view().addSubview(bar);
        middleFrame_.push_back(bar);
    }

    sizeLabel_ = std::make_shared<Label>(Rect(W - W * 10 / 414 - W * 120 / 414, H * 90 / 568 - H * 10 / 736 - H * 20 / 736,
                                              W * 120 / 414, H * 20 / 736));
    sizeLabel_->setTextColor(Color::whiteColor());
    sizeLabel_->setTextAlignment(TextAlignment::Right);
    sizeLabel_->setFont(Font::systemFont(16));
    sizeLabel_->setAccessibilityIdentifier("detail.size");
    if (mediaItem_) sizeLabel_->setText(KSFileUtilPlus::formatByteCount(byteCount(mediaItem_->videoSize())));
    view().addSubview(sizeLabel_);

    initDownloadButtonUI();
}

void KSMediaDetailViewController::initDownloadButtonUI() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    auto weak = weakSelf(this);
    auto download = Picture::named("file_download");
    const Size size = download ? download->size() : Size{60, 60};
    const double top = thumDisplayCollection_->frame().maxY();
    const double bottom = H - 20 - 44;
    const Rect frame((W - size.width) / 2, (top + bottom) / 2 - size.height / 2, size.width, size.height);

    downLoadButton_ = std::make_shared<Button>(ButtonType::Custom, frame);
    downLoadButton_->setImage(download, StateNormal);
    downLoadButton_->setAccessibilityIdentifier("detail.download");
    downLoadButton_->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->clickDownLoadButton();
    });
    view().addSubview(downLoadButton_);

    cancelDownloadButton_ = std::make_shared<Button>(ButtonType::Custom, frame);
    cancelDownloadButton_->setImage(Picture::named("icon_downloading"), StateNormal);
    cancelDownloadButton_->setAccessibilityIdentifier("detail.cancelDownload");
    cancelDownloadButton_->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->clickCancelDownloadButton();
    });

    const double c = frame.width();
    downloadProgress_ = std::make_shared<KSCircularProgressView>(Rect(0, 0, c, c), Color::whiteColor(),
                                                                 Color::rgb255(29, 73, 123), W * 5 / 414);
    downloadProgress_->setCenter({c / 2, frame.height() / 2});
    downloadProgress_->delegate = std::static_pointer_cast<KSCircularProgressViewDelegate>(weak.lock());
    downloadProgress_->setAccessibilityIdentifier("detail.progress");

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
    mediaItem_ = std::move(video);
    if (sizeLabel_ && mediaItem_) sizeLabel_->setText(KSFileUtilPlus::formatByteCount(byteCount(mediaItem_->videoSize())));
    initImageGenertor();
}

void KSMediaDetailViewController::initImageGenertor() {
    if (!mediaItem_) return;
    cancelFrames();
    const std::uint64_t id = nextExtractionId();
    extraction_ = id;
    auto state = std::make_shared<Extraction>();
    extractions()[id] = state;
    auto weak = weakSelf(this);
    const std::string url = mediaItem_->videoUrl();
    // Opening the camera's file waits for the camera: off the main thread.
    BackgroundQueue::global().async([weak, id, state, url] {
        auto generator = AssetImageGenerator::create(url);
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled) return;
            state->generator = generator;
        }
        const double seconds = generator ? generator->duration() : std::nan("");
        RunLoop::main().post([weak, id, state, seconds] {
            auto self = weak.lock();
            if (!self || self->extraction_ != id) return;
            {
                std::lock_guard lock(state->mutex);
                if (state->cancelled) return;
            }
            self->imageGenerator_ = state->generator;
            self->itemSeconds_ = seconds;
            self->getFrameAtTimeOfMedia();
        });
    });
}

void KSMediaDetailViewController::getFrameAtTimeOfMedia() {
    const std::uint64_t id = extraction_;
    auto it = extractions().find(id);
    if (it == extractions().end()) return;
    auto state = it->second;
    auto times = frameTimes(itemSeconds_);
    if (!imageGenerator_ || !times) {
        // Nothing to ask: as if all nine had failed.
        allFramesFailed();
        return;
    }
    const Size screen = Screen::bounds();
    imageGenerator_->setMaximumSize({screen.width * Screen::scale(), screen.height * Screen::scale()});
    auto weak = weakSelf(this);
    imageGenerator_->generateFramesAsynchronously(
        *times, [weak, id, state](double requested, const std::optional<Image>& image, double, AssetImageGenerator::Result result) {
            if (result == AssetImageGenerator::Result::Cancelled) return;
            if (result == AssetImageGenerator::Result::Failed || !image || image->isEmpty()) {
                int failures;
                {
                    std::lock_guard lock(state->mutex);
                    failures = ++state->failures;
                }
                if (failures == kFrameCount)
                    RunLoop::main().post([weak, id] {
                        auto self = weak.lock();
                        if (self && self->extraction_ == id) self->allFramesFailed();
                    });
                return;
            }
            Image frame = *image;
            frame.setScale(1);
            auto crop = frame.cropped(thumbnailCropRect({double(frame.pixelWidth()), double(frame.pixelHeight())}));
            auto framePicture = Picture::make(frame);
            PicturePtr thumb = crop ? Picture::make(std::move(*crop)) : framePicture;
            RunLoop::main().post([weak, id, requested, framePicture, thumb] {
                if (auto self = weak.lock()) self->frameArrived(id, requested, framePicture, thumb);
            });
        });
}

void KSMediaDetailViewController::frameArrived(std::uint64_t extraction, double requested, PicturePtr frame,
                                               PicturePtr thumb) {
    if (extraction != extraction_) return;
    mediaDataSourceArr_.push_back(std::move(frame));
    thumDataSourceArr_.push_back(std::move(thumb));
    frameTimesDelivered_.push_back(requested);
    if (mediaDisplayCollection_) mediaDisplayCollection_->reloadData();
    if (thumDisplayCollection_) thumDisplayCollection_->reloadData();
    if (thumDataSourceArr_.size() == 1 && popTipView_) {
        popTipView_->showPopTipViewWithAnimation(true);
        if (!KSUserDefaultsUtils::boolValueWithKey(KSAlbumPopTipView::kHadShowKey) && popTipView_->superview())
            KSAlbumPopTipView::hadShowForUser();
    }
}

void KSMediaDetailViewController::allFramesFailed() {
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), UIDeviceDeviceInfo::platformInfo() + " " + L("iphone_cannot_support_get_video_preview"), nullptr, L("app_confirm"), nullptr, {});
    alert->show();
}

void KSMediaDetailViewController::cancelFrames() {
    auto it = extractions().find(extraction_);
    if (it == extractions().end()) return;
    auto state = it->second;
    extractions().erase(it);
    // Frames not delivered yet stay missing; the ones shown stay.
    extraction_ = 0;
    state->cancel();
}

// ---- Strips

int KSMediaDetailViewController::numberOfItems(CollectionView&, int section) {
    return section == 0 ? static_cast<int>(mediaDataSourceArr_.size()) : 0;
}

std::shared_ptr<CollectionViewCell> KSMediaDetailViewController::cellForItem(CollectionView& view, IndexPath ip) {
    const bool paging = view.tag() == kMediaDisplayTag;
    auto cell = std::dynamic_pointer_cast<KSMediaDetailCollectionViewCell>(
        view.dequeueReusableCell(paging ? kMediaCellId : kThumCellId, ip));
    if (!cell) return nullptr;
    const auto& list = paging ? mediaDataSourceArr_ : thumDataSourceArr_;
    if (ip.item() >= 0 && ip.item() < static_cast<int>(list.size())) cell->setImage(list[ip.item()]);
    cell->setAccessibilityIdentifier(std::string(paging ? "detail.frame-" : "detail.thumb-") + std::to_string(ip.item()));
    return cell;
}

void KSMediaDetailViewController::moveStripTo(std::size_t index, bool animated) {
    if (thumDisplayCollection_) thumDisplayCollection_->setContentOffset({double(index) * thumbPitch(), 0}, animated);
}

void KSMediaDetailViewController::didSelectItem(CollectionView& view, IndexPath ip) {
    if (view.tag() == kMediaDisplayTag) {
        if (thumDisplayCollection_) thumDisplayCollection_->scrollToItem(ip, false);
        moveStripTo(ip.item(), true);
        return;
    }
    if (auto* cell = dynamic_cast<KSMediaDetailCollectionViewCell*>(view.cellForItem(ip))) cell->setIsSelect(true);
    if (mediaDisplayCollection_) mediaDisplayCollection_->scrollToItem(ip, true);
    moveStripTo(ip.item(), true);
}

void KSMediaDetailViewController::didDeselectItem(CollectionView& view, IndexPath ip) {
    if (view.tag() != kThumDisplayTag) return;
    if (auto* cell = dynamic_cast<KSMediaDetailCollectionViewCell*>(view.cellForItem(ip))) cell->setIsSelect(false);
}

void KSMediaDetailViewController::scrollViewWillBeginDragging(ScrollView& view) {
    isMediaDisplayCollectionScroll_ = view.tag() == kMediaDisplayTag;
}

void KSMediaDetailViewController::scrollViewDidScroll(ScrollView& view) {
    if (view.tag() != kThumDisplayTag || isMediaDisplayCollectionScroll_) return;
    const double offset = view.contentOffset().x;
    const std::size_t index = offset < 0 ? 0 : static_cast<std::size_t>(offset / thumbWidth());
    if (!mediaDataSourceArr_.empty() && index < mediaDataSourceArr_.size() && mediaDisplayCollection_)
        mediaDisplayCollection_->scrollToItem({0, static_cast<int>(index)}, false);
}

void KSMediaDetailViewController::scrollViewDidEndDragging(ScrollView& view, bool willDecelerate) {
    // Let go without a fling: it rests where it is, so it snaps now.
    if (willDecelerate) return;
    if (view.tag() == kThumDisplayTag || isMediaDisplayCollectionScroll_) scrollViewDidEndDecelerating(view);
}

void KSMediaDetailViewController::scrollViewDidEndDecelerating(ScrollView& view) {
    const double offset = std::max(0.0, view.contentOffset().x);
    if (view.tag() == kMediaDisplayTag) {
        if (!isMediaDisplayCollectionScroll_) return;
        const double W = view.bounds().width();
        const std::size_t index = W > 0 ? static_cast<std::size_t>(offset / W) : 0;
        if (index < thumDataSourceArr_.size()) moveStripTo(index, true);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(offset / thumbWidth());
    if (index < mediaDataSourceArr_.size()) moveStripTo(index, true);
}

// ---- Download

void KSMediaDetailViewController::clickDownLoadButton() {
    if (!mediaItem_ || isDownloadingFile_) return;
    if (!hasAlbumAccessRight()) return;
    if (popTipView_) {
        popTipView_->removeFromSuperview();
        popTipView_.reset();
    }
    if (!KSAlbumSaveService::shared().hasRoomFor(*mediaItem_)) {
        QuickNoteView::toasWithText(L("album_system_no_space_download_failed"));
        return;
    }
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
            if (!self->downloadProgress_->superview()) self->cancelDownloadButton_->addSubview(self->downloadProgress_);
            self->downloadProgress_->setProgress(p);
            char text[32];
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
    progressTipView_->setTitleStr(kZeroPercent);
}

void KSMediaDetailViewController::saveFinished(const KSAlbumSaveService::Result& result) {
    using Outcome = KSAlbumSaveService::Outcome;
    switch (result.outcome) {
    case Outcome::SavedToLibrary:
        stopDownLoadFile();
        QuickNoteView::toasWithText(L("album_video_saved_system_album"));
        return;
    case Outcome::DownloadFailed:
        stopDownLoadFile();
        QuickNoteView::toasWithText(L("album_video_download_failed"));
        return;
    case Outcome::SavedToAppFolder:
    case Outcome::NotKept:
        saveVideoFileToSandBox(result);
        return;
    }
}

void KSMediaDetailViewController::saveVideoFileToSandBox(const KSAlbumSaveService::Result& result) {
    if (result.outcome == KSAlbumSaveService::Outcome::SavedToAppFolder)
        QuickNoteView::toasWithText(L("album_video_saved_local_album"));
    else
        QuickNoteView::toasWithText(withArgument(L("album_not_support_save_album"), KSSystemInfoUtil::getCurrentDeviceModel()));
    stopDownLoadFile();
}

void KSMediaDetailViewController::stopDownLoadFile() {
    cancelFrames();
    isDownloadingFile_ = false;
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
    if (downLoadButton_ && !downLoadButton_->superview()) view().addSubview(downLoadButton_);
    if (mediaItem_) KSAlbumSaveService::shared().stop(ticket, mediaItem_);
    else KSAlbumSaveService::shared().forget(ticket);
}

void KSMediaDetailViewController::abandonDownload() {
    if (!isDownloadingFile_ && saveTicket_ == 0) return;
    isDownloadingFile_ = false;
    // Only the transfer of this screen's file: another screen's download is left alone.
    KSAlbumSaveService::shared().abandon(std::exchange(saveTicket_, 0), mediaItem_);
}

void KSMediaDetailViewController::askToStopDownload(std::function<void()> confirmed) {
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
    auto hold = std::static_pointer_cast<Button>(sender.shared_from_this());
    askToStopDownload([weak, hold] {
        if (auto self = weak.lock()) self->DDBaseViewController::baseNavLeftButtonPressed(*hold);
    });
}

// ---- Delete

void KSMediaDetailViewController::clickDeleteItem() {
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
            self->stopDownLoadFile();
            self->showHttpWaiting();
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
    if (!ok) {
        hideWaiting();
        QuickNoteView::toasWithText(L("album_image_delete_fail"));
        return;
    }
    if (hideWaitingOnSuccess) hideWaiting();
    KSAlbumFileManger::shareFileManager().removeAnObject(mediaItem_);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void KSMediaDetailViewController::delegateUrgentRecordItem() {
    auto weak = weakSelf(this);
    KSCarCameraCommand::commandRemoveCarCameraFileLockWithPath(
        mediaItem_->originalPath(),
        [weak](const nlohmann::json&) {
            if (auto self = weak.lock()) self->deleteFinished(true, true);
        },
        [weak](const Error&) {
            if (auto self = weak.lock()) self->deleteFinished(false, true);
        });
}

void KSMediaDetailViewController::delegateLoopVideoItem() {
    auto weak = weakSelf(this);
    KSCarCameraCommand::commandRemoveCarCameraFileWithPath(
        mediaItem_->originalPath(),
        [weak](const nlohmann::json&) {
            if (auto self = weak.lock()) self->deleteFinished(true, false);
        },
        [weak](const Error&) {
            if (auto self = weak.lock()) self->deleteFinished(false, false);
        });
}

void KSMediaDetailViewController::httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json&) {
    if (server.command() != "4003" || !mediaItem_) return;
    auto keep = shared_from_this();
    KSAlbumFileManger::shareFileManager().removeAnObject(mediaItem_);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

// ---- Share

void KSMediaDetailViewController::checkIsCanBeSharedItem() {
    if (!isDownloadingFile_) {
        clickShareItem();
        return;
    }
    auto weak = weakSelf(this);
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
    if (mediaDataSourceArr_.empty()) {
        QuickNoteView::toasWithText(L("album_least_share_image_wait_download"));
        return;
    }
    auto picture = mixImages(mediaDataSourceArr_, Picture::named(L("biaoqian")));
    saveVideoImage(mediaDataSourceArr_.front(), picture);
}

void KSMediaDetailViewController::saveVideoImage(PicturePtr firstFrame, PicturePtr picture) {
    if (!firstFrame || !picture) return;
    auto weak = weakSelf(this);
    auto first = std::make_shared<const Image>(firstFrame->bitmap());
    KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
        first, [weak, picture](bool ok, const std::optional<Error>& error, const std::optional<PhotoAsset>& asset) {
            if (!ok || !asset) {
                const std::string text = "===>保存分享长图的第一张图片到系统相册失败";
                if (error)
                    JJLOGF("%s 失败原因:%s", text.c_str(), error->description.c_str());
                else
                    JJLOG(text);
                return;
            }
            JJLOG("保存分享长图的第一张图片到系统相册成功");
            const fs::path folder = fs::path(Home::documents()) / kShareImageFolder;
            const fs::path path = folder / fs::path(asset->fileName).filename();
            std::error_code ec;
            fs::remove_all(path, ec);
            fs::create_directories(folder, ec);
            if (!fs::is_directory(folder, ec)) return;
            const std::string name = path.string();
            const bool png = name.size() >= 3 && name.compare(name.size() - 3, 3, "PNG") == 0;
            const Data data = png ? picture->pngData() : picture->jpegData(1.0);
            if (data.size() == 0 || !writeFileAtomically(name, data)) return;
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController())
                nav->pushViewController(std::make_shared<KSMediaDetailImageViewController>(*asset, true), true);
        });
}
