/*
 * Merges two sources, photo library items and files of the app's video folder, into one sorted
 * list of records that feeds the grid. The first load and the two change handlers each build a
 * complete new list and pass it to takeList, which stores it, sorts it, reloads the grid and, in
 * edit mode, selects the chosen records again. Deleting does not touch the list: files and library
 * items are removed, and the change notifications bring the new state back through the same path.
 * The type value 2 marks a folder record; other values are library records.
 */
#include "album/KSCarCameraLocalAlbumCollectionViewController.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSCarCameraLocalVideoDetailViewController.h"
#include "album/KSLocalAlbumMedia.h"
#include "album/KSShareLongPicture.h"
#include "album/KSMediaDetailImageViewController.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TextValue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Window.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// Decides whether library items can be deleted; folder files do not depend on it. The comparison
// is numeric because as text "10" would sort below "8".
bool systemVersionAtLeast8() { return TextValue::floatValue(Device::systemVersion()) >= 8.0f; }

// The last path component of a path.
std::string lastComponent(const std::string& path) {
    // A path without a slash is returned whole, and one ending in a slash gives an empty name:
    // "x/a.MP4" gives "a.MP4", "x/" gives "".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string KSCarCameraLocalAlbumCollectionViewController::videoFolder() {
    return (fs::path(Home::documents()) / "videoFile").string();
}

std::string KSCarCameraLocalAlbumCollectionViewController::shareImageFolder() {
    return (fs::path(Home::documents()) / KSShareLongPicture::kFolder).string();
}

// The observers are registered under this pointer, so each notification added in viewDidLoad needs
// its removal here.
KSCarCameraLocalAlbumCollectionViewController::~KSCarCameraLocalAlbumCollectionViewController() {
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, PhotoLibrary::kChangedNotification);
    center.removeObserver(this, KSLocalAlbumMedia::kSandBoxFileChangeNotification);
}

void KSCarCameraLocalAlbumCollectionViewController::viewDidLoad() {
    KSCarCameraAlbumBaseCollectionViewController::viewDidLoad();
    auto& center = NotificationCenter::defaultCenter();
    auto weak = weakSelf(this);
    // The observers are in place before initData asks for the first listing, so a change arriving
    // during that load still triggers its own update. The callbacks hold the page weakly and do
    // nothing once it is gone.
    center.addObserver(this, PhotoLibrary::kChangedNotification, [weak](const Notification&) {
        if (auto self = weak.lock()) self->recvAlbumChangeNotification();
    });
    center.addObserver(this, KSLocalAlbumMedia::kSandBoxFileChangeNotification, [weak](const Notification&) {
        if (auto self = weak.lock()) self->recvSendboxChangeNotification();
    });
    initData();
    auto* grid = collectionView();
    grid->allowsMultipleSelection = true;
    grid->registerCell<KSCarCameraAlbumCollectionCell>(KSCarCameraAlbumCollectionCell::kIdentifier);
    grid->setAccessibilityIdentifier("album-local-grid");
    if (auto* empty = errorAlertView()) empty->setErrorType(KSAlbumErrorView::NoLocalFile);
}

// Two columns with the 2 point gap from minimumInteritemSpacingForSection between them, in 16:9. A
// grid 320 wide gives (320 - 2) / 2 = 159 by 89.4375. While the grid is missing or has no width
// yet, the screen width stands in. The gap here and the spacing in the header have to change
// together, or two cells may no longer fit in a row.
Size KSCarCameraLocalAlbumCollectionViewController::itemSize() const {
    const double gridWidth = collectionView() ? collectionView()->bounds().width() : 0;
    const double w = gridWidth > 0 ? gridWidth : Screen::bounds().width;
    const double itemWidth = (w - 2) / 2;
    return {itemWidth, itemWidth * 9 / 16};
}

std::vector<std::string> KSCarCameraLocalAlbumCollectionViewController::sendBoxVideos() {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a missing folder gives an empty list, and a failure
    // midway ends the loop with the names read so far. Entries are not filtered by kind or
    // extension.
    for (fs::directory_iterator it(videoFolder(), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

KSCarCameraLocalAlbumCollectionViewController::Media
KSCarCameraLocalAlbumCollectionViewController::recordForAsset(const PhotoAsset& asset) const {
    // The size is taken when the record is made, so a record created before the grid has a width
    // gets the size based on the screen.
    auto media = std::make_shared<KSLocalAlbumMedia>(itemSize());
    media->setAlAsset(asset);
    return media;
}

KSCarCameraLocalAlbumCollectionViewController::Media
KSCarCameraLocalAlbumCollectionViewController::recordForFile(const std::string& name) const {
    auto media = std::make_shared<KSLocalAlbumMedia>(itemSize());
    media->setLocalURL((fs::path(videoFolder()) / name).string());
    return media;
}

// Builds every record anew, unlike the change handlers, which reuse existing ones. The folder is
// read inside the library's callback, so both sources arrive in a single takeList call.
void KSCarCameraLocalAlbumCollectionViewController::initData() {
    auto weak = weakSelf(this);
    KSCarCameraLocalAlbumManager::shareInstance().getAllMediaDataWithAlbum(
        [weak](std::vector<PhotoAsset> assets, const std::optional<Error>&) {
            auto self = weak.lock();
            if (!self) return;
            Log::write("共读到系统相册图片和视频个数 " + std::to_string(assets.size()));
            std::vector<Media> list;
            for (const auto& asset : assets) list.push_back(self->recordForAsset(asset));
            for (const auto& name : sendBoxVideos()) list.push_back(self->recordForFile(name));
            self->takeList(std::move(list));
        });
}

// Has the manager update its data before asking for the listing. An answer that comes after the
// page is gone is dropped.
void KSCarCameraLocalAlbumCollectionViewController::recvAlbumChangeNotification() {
    auto& manager = KSCarCameraLocalAlbumManager::shareInstance();
    manager.updateMediaData();
    auto weak = weakSelf(this);
    manager.getAllMediaDataWithAlbum([weak](std::vector<PhotoAsset> assets, const std::optional<Error>&) {
        if (auto self = weak.lock()) self->showLibraryListing(assets);
    });
}

// Library records of items still there are kept (with their thumbnails); folder records are
// left as they are.
void KSCarCameraLocalAlbumCollectionViewController::showLibraryListing(const std::vector<PhotoAsset>& assets) {
    Log::write("共读到系统相册图片和视频个数 " + std::to_string(assets.size()));
    std::vector<Media> kept;
    {
        // The guard's block has to end before takeList, which locks the same mutex; std::mutex is
        // not recursive, so calling it from inside would deadlock.
        std::lock_guard guard(lock_);
        std::vector<Media> pool;
        // Folder records pass straight to kept, while library records wait in the pool to be
        // claimed by the listing. With library records A and B and folder record F, a listing of B
        // and C gives F, B and a new C; A stays in the pool and so drops out.
        for (auto& m : mediaArray_) (m->mediaType() != 2 ? pool : kept).push_back(m);
        for (const auto& asset : assets) {
            auto it = std::find_if(pool.begin(), pool.end(),
                                   [&](const Media& m) { return m->alAsset() && m->alAsset()->url == asset.url; });
            if (it != pool.end()) {
                kept.push_back(*it);
                // A claimed record leaves the pool, so it cannot enter the list twice even if the
                // listing repeats a URL.
                pool.erase(it);
            } else {
                kept.push_back(recordForAsset(asset));
            }
        }
    }
    takeList(std::move(kept));
}

// Folder records are matched to the folder's entries by their whole file name (a match on the
// end of the name would take "ba.MP4"'s record for "a.MP4").
void KSCarCameraLocalAlbumCollectionViewController::recvSendboxChangeNotification() {
    std::vector<Media> kept;
    {
        std::lock_guard guard(lock_);
        std::vector<Media> pool;
        // The split is the reverse of the one in showLibraryListing: here library records are kept
        // untouched and folder records have to be found again in the folder.
        for (auto& m : mediaArray_) (m->mediaType() == 2 ? pool : kept).push_back(m);
        for (const auto& name : sendBoxVideos()) {
            auto it = std::find_if(pool.begin(), pool.end(),
                                   [&](const Media& m) { return lastComponent(m->localURL()) == name; });
            if (it != pool.end()) {
                // Reusing the same object matters beyond its thumbnail: reselect recognises
                // records by pointer, so a rebuilt record would lose its selection.
                kept.push_back(*it);
                pool.erase(it);
            } else {
                kept.push_back(recordForFile(name));
            }
        }
    }
    takeList(std::move(kept));
}

// Reads the selection before sorting, since index paths refer to the old order.
void KSCarCameraLocalAlbumCollectionViewController::sortMediaAndReloadData() {
    sortAndShow(isComposing_ ? selectedRecords() : std::vector<Media>());
}

// A listing may come in while the user selects in edit mode (the library and the folder report
// changes on their own time): the records still listed stay selected through the reload, so
// "Delete" takes what the user chose. The selection is read before the list changes, while
// the grid's places still match it.
void KSCarCameraLocalAlbumCollectionViewController::takeList(std::vector<Media> list) {
    const std::vector<Media> chosen = isComposing_ ? selectedRecords() : std::vector<Media>();
    {
        std::lock_guard guard(lock_);
        mediaArray_ = std::move(list);
    }
    sortAndShow(chosen);
}

void KSCarCameraLocalAlbumCollectionViewController::sortAndShow(const std::vector<Media>& chosen) {
    {
        std::lock_guard guard(lock_);
        // Greater date strings come first. The comparison has to stay strict, because
        // std::stable_sort requires a strict weak ordering and >= would break that. Records with
        // equal strings keep the order in which the list was built.
        std::stable_sort(mediaArray_.begin(), mediaArray_.end(),
                         [](const Media& a, const Media& b) { return a->compareDateString() > b->compareDateString(); });
    }
    if (mediaArray_.empty())
        setAlbumErrorType(KSAlbumErrorView::NoLocalFile);
    else
        hideErrorView();
    // The reload comes before reselect, which addresses items by their positions in the newly
    // sorted list.
    reloadData();
    if (isComposing_) reselect(chosen);
}

// Turns grid positions into records, because positions shift when the list changes and records do
// not. Positions outside the list are skipped.
std::vector<KSCarCameraLocalAlbumCollectionViewController::Media>
KSCarCameraLocalAlbumCollectionViewController::selectedRecords() const {
    std::vector<Media> out;
    if (auto* grid = collectionView())
        for (const auto& ip : grid->indexPathsForSelectedItems())
            if (ip.section == 0 && ip.item() >= 0 && ip.item() < static_cast<int>(mediaArray_.size()))
                out.push_back(mediaArray_[ip.item()]);
    return out;
}

// Compares shared pointers, not contents, so only records carried over from the previous list are
// selected again. Chosen records that are no longer listed simply find no match.
void KSCarCameraLocalAlbumCollectionViewController::reselect(const std::vector<Media>& records) {
    auto* grid = collectionView();
    if (!grid) return;
    for (int i = 0; i < static_cast<int>(mediaArray_.size()); ++i)
        if (std::find(records.begin(), records.end(), mediaArray_[i]) != records.end()) grid->selectItem({0, i}, false);
    updateTitle();
    // The tab offers select all again when an item came in unselected.
    const auto selected = grid->indexPathsForSelectedItems().size();
    // True means something is left to select: 3 of 5 selected gives true, 5 of 5 gives false. The
    // empty list is tested separately because 0 < 0 would give false.
    if (auto d = delegate()) d->changeSelectItem(mediaArray_.empty() || selected < mediaArray_.size());
}

// Also reports to the base class whether there are files, so each time the grid asks for its
// sections that state is refreshed. An empty list has no section at all.
int KSCarCameraLocalAlbumCollectionViewController::numberOfSections(CollectionView&) {
    const bool have = !mediaArray_.empty();
    setIsHaveFile(have);
    return have ? 1 : 0;
}

int KSCarCameraLocalAlbumCollectionViewController::numberOfItems(CollectionView&, int section) {
    return section == 0 ? static_cast<int>(mediaArray_.size()) : 0;
}

std::optional<Size> KSCarCameraLocalAlbumCollectionViewController::sizeForItem(CollectionView&, IndexPath) {
    return itemSize();
}

std::optional<EdgeInsets> KSCarCameraLocalAlbumCollectionViewController::insetForSection(CollectionView&, int) {
    return EdgeInsets{0, 0, 0, 0};
}

std::shared_ptr<CollectionViewCell> KSCarCameraLocalAlbumCollectionViewController::cellForItem(CollectionView& grid,
                                                                                               IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<KSCarCameraAlbumCollectionCell>(
        grid.dequeueReusableCell(KSCarCameraAlbumCollectionCell::kIdentifier, ip));
    if (!cell) return nullptr;
    // An index outside the list leaves the cell with whatever media it had.
    if (ip.item() >= 0 && ip.item() < static_cast<int>(mediaArray_.size())) cell->setLocalMedia(mediaArray_[ip.item()]);
    // A selected cell lies under a whitened cover; in edit mode the cover holds the selection mark.
    cell->setShowsSelectionMark(isComposing_);
    cell->timeLabel().setHidden(true);
    cell->setAccessibilityIdentifier("album-local-cell-" + std::to_string(ip.item()));
    return cell;
}

void KSCarCameraLocalAlbumCollectionViewController::didSelectItem(CollectionView& grid, IndexPath ip) {
    if (ip.item() < 0 || ip.item() >= static_cast<int>(mediaArray_.size())) return;
    const Media media = mediaArray_[ip.item()];
    if (!isComposing_) {
        // Outside edit mode a tap only opens the item, so the grid's selection is undone at once
        // and does not linger when the user comes back.
        grid.deselectItem(ip, false);
        std::shared_ptr<ViewController> screen;
        // Types 1 and 2 open the video detail; any other type is treated as a photo and opened
        // from its library asset.
        if (media->mediaType() == 1 || media->mediaType() == 2) {
            screen = std::make_shared<KSCarCameraLocalVideoDetailViewController>(media);
        } else {
            screen = std::make_shared<KSMediaDetailImageViewController>(media->alAsset(), false);
        }
        if (auto* nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
        return;
    }
    // Library items cannot be deleted below system version 8, so the selection is taken back and
    // gridSelectionChanged is not called. Folder files pass on any version.
    if (media->mediaType() != 2 && !systemVersionAtLeast8()) {
        QuickNoteView::toasWithText(Localization::string("album_ios8_up_can_support_delete"));
        grid.deselectItem(ip, false);
        return;
    }
    gridSelectionChanged(true);
}

void KSCarCameraLocalAlbumCollectionViewController::didDeselectItem(CollectionView&, IndexPath) {
    if (isComposing_) gridSelectionChanged(false);
}

// Selects what didSelectItem would accept: everything from version 8 on, only folder files below
// it. The message appears when nothing could be selected, for example when an older system lists
// library items alone. The title is updated once, after the loop.
void KSCarCameraLocalAlbumCollectionViewController::selectAllItem() {
    auto* grid = collectionView();
    if (!grid) return;
    const bool library = systemVersionAtLeast8();
    bool any = false;
    for (int s = 0; s < grid->numberOfSections(); ++s)
        for (int i = 0; i < grid->numberOfItems(s); ++i) {
            if (i >= static_cast<int>(mediaArray_.size())) break;
            if (mediaArray_[i]->mediaType() != 2 && !library) continue;
            grid->selectItem({s, i}, false);
            any = true;
        }
    if (!any) QuickNoteView::toastInView(view(), Localization::string("album_ios8_not_support_delete"));
    updateTitle();
}

void KSCarCameraLocalAlbumCollectionViewController::deselectAllItem() {
    cancelAllSelected();
    updateTitle();
}

// The reload is needed in both directions, because cellForItem reads isComposing_ to decide
// whether a cell shows the selection mark.
void KSCarCameraLocalAlbumCollectionViewController::setComposingStatus(bool composing, std::shared_ptr<Label> label) {
    KSCarCameraAlbumBaseCollectionViewController::setComposingStatus(composing, std::move(label));
    if (!composing) cancelAllSelected();
    reloadData();
}

// Leaves the page's list alone and posts one notification after the whole batch, so the folder is
// scanned once; a file that could not be removed is found by that scan and stays listed. Being
// static, it also works after the page is gone.
void KSCarCameraLocalAlbumCollectionViewController::removeFolderFiles(const std::vector<std::string>& paths) {
    std::error_code ec;
    for (const auto& p : paths) fs::remove(p, ec);  // one already gone changes nothing
    NotificationCenter::defaultCenter().post(KSLocalAlbumMedia::kSandBoxFileChangeNotification);
}

// Takes one of two routes. If any library item is selected, the library deletion runs first and
// folder files follow only if it succeeds; with folder files alone, an action sheet asks for
// confirmation. Paths and assets are copied out beforehand, since the list may change before the
// answer comes.
void KSCarCameraLocalAlbumCollectionViewController::deleteSelectedVideos() {
    std::vector<std::string> paths;
    std::vector<PhotoAsset> assets;
    if (auto* grid = collectionView())
        for (const auto& ip : grid->indexPathsForSelectedItems()) {
            if (ip.section != 0 || ip.item() < 0 || ip.item() >= static_cast<int>(mediaArray_.size())) continue;
            const auto& m = mediaArray_[ip.item()];
            if (m->mediaType() == 2)
                paths.push_back(m->localURL());
            else if (m->alAsset())
                assets.push_back(*m->alAsset());
        }
    // Edit mode ends before the deletion is answered, so listings arriving from here on do not
    // restore the selection.
    isComposing_ = false;
    auto weak = weakSelf(this);
    if (!assets.empty()) {
        KSCarCameraLocalAlbumManager::shareInstance().deleteAlbumFileiOS8(
            assets, [weak, assets, paths](bool success, const std::optional<Error>&, const std::optional<PhotoAsset>&) {
                auto self = weak.lock();
                // A failed library deletion also spares the folder files: with two library items
                // and one folder file selected, all three stay and only the selection is cleared.
                if (!success) {
                    if (self) self->cancelAllSelected();
                    return;
                }
                std::error_code ec;
                // Only a plain file name can name a long picture of the folder.
                for (const auto& a : assets)
                    if (!a.fileName.empty() && a.fileName != "." && a.fileName != ".." &&
                        a.fileName.find('/') == std::string::npos)
                        fs::remove(fs::path(shareImageFolder()) / a.fileName, ec);
                if (!paths.empty()) removeFolderFiles(paths);
            });
        return;
    }
    // Nothing selected ends here, with edit mode already off.
    if (paths.empty()) return;
    auto window = keyWindow();
    if (!window) return;
    // The first callback belongs to cancel and needs the page to clear its selection; the delete
    // callback holds only its own copy of the paths.
    auto sheet = DDActionSheet::actionSheetWithTitle(
        Localization::string("album_sure_delete_file"),
        [weak] {
            if (auto self = weak.lock()) self->cancelAllSelected();
        },
        Localization::string("app_cancel"), [paths] { removeFolderFiles(paths); }, Localization::string("app_delete"),
        {}, {});
    sheet->showInView(*window);
}
