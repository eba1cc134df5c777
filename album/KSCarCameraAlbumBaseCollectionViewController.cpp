/*
 * Holds the state that album grid pages share: edit mode, the have-file and selected flags, the
 * full-page placeholder and the waiting overlay. The two flag setters pass their value on to the
 * delegate, so the tab root's buttons follow the page. A selection change runs from
 * gridSelectionChanged through updateTitle to showSelectedCount, which sets both the text and the
 * delete button. The placeholder exists only after viewDidLoad, and calls to show or hide it
 * before then do nothing.
 */
#include "album/KSCarCameraAlbumBaseCollectionViewController.h"

#include "album/KSAlbumFileManger.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

using namespace platform;

// Replaces the first mark found, trying the marks in the listed order: "%d files" with 3 gives "3
// files". A format without a mark comes back unchanged.
std::string KSCarCameraAlbumBaseCollectionViewController::withCount(const std::string& format, std::size_t n) {
    std::string out = format;
    for (const char* mark : {"%d", "%ld", "%lu", "%@"})
        if (auto at = out.find(mark); at != std::string::npos) return out.replace(at, std::string(mark).size(), std::to_string(n));
    return out;
}

void KSCarCameraAlbumBaseCollectionViewController::showSelectedCount(std::size_t n) {
    // The flag is set with or without a label, so the delete button follows the selection even
    // when no label was handed over.
    setIsSelectedFile(n > 0);
    if (auto* label = selectDetailLabel())
        label->setText(n > 0 ? withCount(platform::Localization::string("album_already_selected_file"), n)
                             : platform::Localization::string("album_select_file"));
}

void KSCarCameraAlbumBaseCollectionViewController::cancelAllSelected() {
    auto* grid = collectionView();
    if (!grid) return;
    // The loop walks its own copy, because deselectItem changes the selection it came from.
    const auto selected = grid->indexPathsForSelectedItems();
    for (const auto& ip : selected) grid->deselectItem(ip, false);
}

void KSCarCameraAlbumBaseCollectionViewController::updateTitle() {
    showSelectedCount(collectionView() ? collectionView()->indexPathsForSelectedItems().size() : 0);
}

void KSCarCameraAlbumBaseCollectionViewController::gridSelectionChanged(bool added) {
    updateTitle();
    auto* grid = collectionView();
    if (!grid) return;
    auto d = delegate();
    if (!d) return;
    // One item fewer means that not everything is selected, so select all is offered without
    // counting.
    if (!added) {
        d->changeSelectItem(true);
        return;
    }
    int all = 0;
    for (int s = 0; s < grid->numberOfSections(); ++s) all += grid->numberOfItems(s);
    // With sections of 5 and 7 items, the twelfth selection turns the button to deselect all; the
    // eleven before it leave the button alone.
    if (static_cast<int>(grid->indexPathsForSelectedItems().size()) >= all) d->changeSelectItem(false);
}

std::shared_ptr<Window> KSCarCameraAlbumBaseCollectionViewController::keyWindow() {
    auto* d = Application::shared().delegate();
    return d ? d->window() : nullptr;
}

namespace {
std::shared_ptr<Window> firstWindow() {
    auto* d = Application::shared().delegate();
    return d ? d->window() : nullptr;
}
}  // namespace

void KSCarCameraAlbumBaseCollectionViewController::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    if (auto* grid = collectionView()) grid->setBackgroundColor(Color::rgb255(250, 250, 250));
    selectedVideos_.clear();
    isComposing_ = false;
    errorAlertView_ = std::make_shared<KSAlbumErrorView>(view().bounds(), KSAlbumErrorView::NoConnect);
    errorAlertView_->setHidden(true);
    view().addSubview(errorAlertView_);
}

void KSCarCameraAlbumBaseCollectionViewController::viewWillAppear(bool animated) {
    CollectionViewController::viewWillAppear(animated);
    Application::shared().setStatusBarHidden(false);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
}

void KSCarCameraAlbumBaseCollectionViewController::viewWillLayoutSubviews() {
    CollectionViewController::viewWillLayoutSubviews();
    if (errorAlertView_) errorAlertView_->setFrame(view().bounds());
}

void KSCarCameraAlbumBaseCollectionViewController::reloadData() {
    if (auto* grid = collectionView()) grid->reloadData();
}

void KSCarCameraAlbumBaseCollectionViewController::setAlbumErrorType(std::int64_t type) {
    if (!errorAlertView_) return;
    errorAlertView_->setErrorType(type);
    errorAlertView_->setHidden(false);
    // Views added after viewDidLoad would otherwise lie over the placeholder.
    view().bringSubviewToFront(errorAlertView_.get());
}

void KSCarCameraAlbumBaseCollectionViewController::hideErrorView() {
    if (errorAlertView_) errorAlertView_->setHidden(true);
}

void KSCarCameraAlbumBaseCollectionViewController::setComposingStatus(bool composing,
                                                                      std::shared_ptr<Label> detailLabel) {
    isComposing_ = composing;
    selectDetailLabel_ = std::move(detailLabel);
    if (!composing) selectedVideos_.clear();
}

void KSCarCameraAlbumBaseCollectionViewController::setIsHaveFile(bool have) {
    isHaveFile_ = have;
    if (auto d = delegate()) d->enableComposeItem(have);
}

void KSCarCameraAlbumBaseCollectionViewController::setIsSelectedFile(bool selected) {
    isSelectedFile_ = selected;
    if (auto d = delegate()) d->enableDeleteButton(selected);
}

void KSCarCameraAlbumBaseCollectionViewController::showWaiting() {
    auto window = firstWindow();
    if (!window) return;
    // No calls are counted here: a second one reuses the overlay, and the first hideWaiting lets
    // go of it however many came before.
    if (!hud_) hud_ = std::make_shared<ProgressHUD>(window->bounds());
    if (!hud_->superview()) window->addSubview(hud_);
    hud_->show(true);
}

void KSCarCameraAlbumBaseCollectionViewController::hideWaiting() {
    if (!hud_) return;
    // Set before hide, so that the overlay leaves the window by itself; the page drops its pointer
    // and the next showWaiting builds a new one.
    hud_->removeFromSuperViewOnHide = true;
    hud_->hide(true);
    hud_.reset();
}

void KSCarCameraAlbumBaseCollectionViewController::carCameraHaveNoSDCard() {
    endRefresh();
    // reloadData is virtual, and an override may hide the placeholder while it still has files, so
    // the placeholder is set after it.
    reloadData();
    setAlbumErrorType(KSAlbumErrorView::NoFile);
}

void KSCarCameraAlbumBaseCollectionViewController::httpSeverGetFileFaild() {
    endRefresh();
    reloadData();
    setAlbumErrorType(KSAlbumErrorView::NoConnect);
}

void KSCarCameraAlbumBaseCollectionViewController::fileListDidChange() { endRefresh(); }

KSCarCameraAlbumBaseCollectionViewController::~KSCarCameraAlbumBaseCollectionViewController() {
    NotificationCenter::defaultCenter().removeObserver(this, KSAlbumFileManger::kFileListDidChangeNotification);
}

void KSCarCameraAlbumBaseCollectionViewController::observeFileList() {
    // Only a weak reference is captured, so the registration does not keep the page alive; the
    // call is virtual and reaches a page's own override.
    auto weak = weakSelf(this);
    NotificationCenter::defaultCenter().addObserver(this, KSAlbumFileManger::kFileListDidChangeNotification,
                                                    [weak](const Notification&) {
                                                        if (auto self = weak.lock()) self->fileListDidChange();
                                                    });
}
