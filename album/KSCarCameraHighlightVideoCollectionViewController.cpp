/*
 * Shows the camera's emergency videos and photos in one two-column grid, latest first, and opens,
 * selects or deletes them. The catalogue in KSAlbumFileManger is the source: reloadData copies its
 * two lists into mediaArray_, which the grid callbacks read, so an item number is good only until
 * the next reload. Deleting runs from deleteSelectedVideos, which queues records in deletaArray_,
 * through the sheet to deleteNow and on to a new file list, whose arrival comes back through
 * fileListDidChange. isComposing_ decides whether a tap opens a file or selects it.
 */
#include "album/KSCarCameraHighlightVideoCollectionViewController.h"

#include <algorithm>
#include <tuple>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraAlbumCollectionCell.h"
#include "album/KSMediaDetailImageViewController.h"
#include "album/KSMediaDetailViewController.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/JsonValue.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {
// The first entry's Cmd of a delegate-path answer (records keyed by Cmd or file name).
std::string firstCmd(const nlohmann::json& result) {
    // Three shapes are read: a plain entry, an array whose first element counts, and an object of
    // entries keyed by some name, such as {"a": {"Cmd": "3001"}}, where the first one with a Cmd
    // wins.
    const nlohmann::json* entry = &result;
    if (result.is_array() && !result.empty()) entry = &result.front();
    if (entry->is_object()) {
        if (auto c = JsonValue::strictText(JsonValue::member(*entry, "Cmd"))) return *c;
        for (const auto& [key, value] : entry->items())
            if (auto c = JsonValue::strictText(JsonValue::member(value, "Cmd"))) return *c;
    }
    return {};
}
}  // namespace

std::vector<KSCarCameraHighlightVideoCollectionViewController::Video>
KSCarCameraHighlightVideoCollectionViewController::sortedMedia(std::vector<Video> media) {
    // The comparison reads through both pointers, so nulls must be gone before the sort.
    std::erase(media, nullptr);
    std::stable_sort(media.begin(), media.end(), [](const Video& a, const Video& b) {
        const auto ta = a->mediaType(), tb = b->mediaType();
        // Compares time, then display time, then type, each descending: with equal times a video
        // of type 3 comes before a photo of type 1. std::tie needs lvalues, hence ta and tb.
        return std::tie(a->videoTime(), a->videoDisplayTime(), ta) > std::tie(b->videoTime(), b->videoDisplayTime(), tb);
    });
    return media;
}

void KSCarCameraHighlightVideoCollectionViewController::viewDidLoad() {
    KSCarCameraAlbumBaseCollectionViewController::viewDidLoad();
    observeFileList();
    auto* grid = collectionView();
    // This holds outside edit mode as well; there didSelectItem takes the selection back at once.
    grid->allowsMultipleSelection = true;
    grid->registerCell<KSCarCameraAlbumCollectionCell>(KSCarCameraAlbumCollectionCell::kIdentifier);
    grid->setAccessibilityIdentifier("album-emergency-grid");
    deletaArray_.clear();
    setIsEnableHeaderRefresh(true);
}

void KSCarCameraHighlightVideoCollectionViewController::viewWillAppear(bool animated) {
    KSCarCameraAlbumBaseCollectionViewController::viewWillAppear(animated);
    endRefresh();
    reloadData();
}

void KSCarCameraHighlightVideoCollectionViewController::reloadData() {
    auto& files = KSAlbumFileManger::shareFileManager();
    std::vector<Video> all;
    if (auto e = files.emergencyVideoFile()) all.insert(all.end(), e->begin(), e->end());
    if (auto p = files.imageFile()) all.insert(all.end(), p->begin(), p->end());
    // The array must be new before the base reload, because the grid takes its counts and cells
    // from it.
    mediaArray_ = sortedMedia(std::move(all));
    KSCarCameraAlbumBaseCollectionViewController::reloadData();
    if (!mediaArray_.empty()) hideErrorView();
}

void KSCarCameraHighlightVideoCollectionViewController::refreshAction() {
    KSCarCameraAlbumBaseCollectionViewController::refreshAction();
    if (auto d = delegate()) d->getAllFile();
}

int KSCarCameraHighlightVideoCollectionViewController::numberOfSections(CollectionView&) {
    const bool have = !mediaArray_.empty();
    // A side effect of the grid's question: each time it asks, the edit button is switched on or
    // off with the list.
    setIsHaveFile(have);
    return have ? 1 : 0;
}

int KSCarCameraHighlightVideoCollectionViewController::numberOfItems(CollectionView&, int section) {
    return section == 0 ? static_cast<int>(mediaArray_.size()) : 0;
}

std::optional<Size> KSCarCameraHighlightVideoCollectionViewController::sizeForItem(CollectionView& grid, IndexPath) {
    // Two columns with 2 points left for the gap, each cell 16 to 9: a grid 414 wide gives 206 by
    // 115.875.
    const double w = (grid.bounds().width() - 2) / 2;
    return Size{w, w * 9 / 16};
}

std::optional<EdgeInsets> KSCarCameraHighlightVideoCollectionViewController::insetForSection(CollectionView&, int) {
    return EdgeInsets{0, 0, 0, 0};
}

std::shared_ptr<CollectionViewCell> KSCarCameraHighlightVideoCollectionViewController::cellForItem(CollectionView& grid,
                                                                                                   IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<KSCarCameraAlbumCollectionCell>(
        grid.dequeueReusableCell(KSCarCameraAlbumCollectionCell::kIdentifier, ip));
    if (!cell) return nullptr;
    if (ip.item() >= 0 && ip.item() < static_cast<int>(mediaArray_.size())) cell->setVideoInfo(mediaArray_[ip.item()]);
    // The whitened cover of a selected cell; in edit mode with the selection mark.
    cell->setShowsSelectionMark(isComposing_);
    cell->setAccessibilityIdentifier("album-emergency-cell-" + std::to_string(ip.item()));
    return cell;
}

void KSCarCameraHighlightVideoCollectionViewController::didSelectItem(CollectionView& grid, IndexPath ip) {
    if (!isComposing_) {
        // Outside edit mode a tap opens the file, it does not select it.
        grid.deselectItem(ip, false);
        const auto record = ip.item() >= 0 && ip.item() < static_cast<int>(mediaArray_.size()) ? mediaArray_[ip.item()] : nullptr;
        // Types other than 3 and 1, and an item number outside the array, open nothing.
        if (record && record->mediaType() == 3) {
            KSMediaDetailViewController::openFrom(*this, record);
        } else if (record && record->mediaType() == 1) {
            auto photo = std::make_shared<KSMediaDetailImageViewController>(record);
            photo->setCanPopWithBase(true);
            if (auto* nav = navigationController()) nav->pushViewController(photo, true);
        }
        return;
    }
    gridSelectionChanged(true);
}

void KSCarCameraHighlightVideoCollectionViewController::didDeselectItem(CollectionView&, IndexPath) {
    if (isComposing_) gridSelectionChanged(false);
}

void KSCarCameraHighlightVideoCollectionViewController::selectAllItem() {
    auto* grid = collectionView();
    if (!grid) return;
    for (int s = 0; s < grid->numberOfSections(); ++s)
        for (int i = 0; i < grid->numberOfItems(s); ++i) grid->selectItem({s, i}, false);
    updateTitle();
}

void KSCarCameraHighlightVideoCollectionViewController::deselectAllItem() {
    auto* grid = collectionView();
    if (!grid) return;
    const auto selected = grid->indexPathsForSelectedItems();
    for (const auto& ip : selected) grid->deselectItem(ip, true);
    updateTitle();
}

void KSCarCameraHighlightVideoCollectionViewController::setComposingStatus(bool composing, std::shared_ptr<Label> label) {
    KSCarCameraAlbumBaseCollectionViewController::setComposingStatus(composing, std::move(label));
    if (!composing) cancelAllSelected();
    // Comes last: the base has already set isComposing_, so the reloaded cells show or hide the
    // selection mark by the new mode.
    if (auto* grid = collectionView()) grid->reloadData();
}

void KSCarCameraHighlightVideoCollectionViewController::deleteSelectedVideos() {
    deletaArray_.clear();
    // Index paths are turned into records now, because a list that arrives while the sheet is open
    // could renumber the items.
    if (auto* grid = collectionView())
        for (const auto& ip : grid->indexPathsForSelectedItems())
            if (ip.section == 0 && ip.item() >= 0 && ip.item() < static_cast<int>(mediaArray_.size()))
                deletaArray_.push_back(mediaArray_[ip.item()]);
    isComposing_ = false;
    if (deletaArray_.empty()) return;
    auto window = keyWindow();
    if (!window) return;
    auto weak = weakSelf(this);
    auto sheet = DDActionSheet::actionSheetWithTitle(
        Localization::string("album_those_file_will_delete"),
        [weak] {
            if (auto self = weak.lock()) {
                self->deletaArray_.clear();
                self->cancelAllSelected();
            }
        },
        Localization::string("app_cancel"),
        [weak] {
            if (auto self = weak.lock()) self->deleteNow();
        },
        Localization::string("app_delete"), {}, {});
    sheet->showInView(*window);
}

// One protected-file removal per selected file, all sent at once. The camera answers them in
// any order, so the deletion ends (overlay off, list again) once every one has answered: a list
// asked for after the last one sent could otherwise come before an earlier removal and show a
// deleted file. A removal the camera refuses keeps its file, and the user is told once a
// deletion, whenever the refusal arrives.
void KSCarCameraHighlightVideoCollectionViewController::deleteNow() {
    auto weak = weakSelf(this);
    auto told = std::make_shared<bool>(false);
    // Set to the full number before the first send, so an early answer cannot end the deletion:
    // with three files it runs 3, 2, 1, 0 and only the third answer gets past the check. The
    // answers share this plain counter, which has no lock and needs them on one thread.
    auto waiting = std::make_shared<std::size_t>(deletaArray_.size());
    while (!deletaArray_.empty()) {
        Video record = deletaArray_.front();
        deletaArray_.erase(deletaArray_.begin());
        showWaiting();
        auto finish = [weak, told, waiting](bool ok) {
            if (!ok && !*told) {
                *told = true;
                // Needs only the window, so the user is told even when the page is gone.
                if (auto window = keyWindow())
                    QuickNoteView::toastInView(*window, Localization::string("album_image_delete_fail"));
            }
            if (--*waiting > 0) return;
            auto self = weak.lock();
            if (!self) return;
            self->hideWaiting();
            self->reloadData();
            // The reload above shows what the catalogue holds now; the new list then brings its
            // own reload through fileListDidChange.
            KSAlbumFileManger::requestFileList();
        };
        KSCarCameraCommand::commandRemoveCarCameraFileLockWithPath(
            record->originalPath(), [finish](const nlohmann::json&) { finish(true); },
            [finish](const Error&) { finish(false); });
    }
    cancelAllSelected();
}

void KSCarCameraHighlightVideoCollectionViewController::fileListDidChange() {
    KSCarCameraAlbumBaseCollectionViewController::fileListDidChange();
    auto emergency = KSAlbumFileManger::shareFileManager().emergencyVideoFile();
    // Only the emergency list is looked at here. With no emergency video but four photos the
    // placeholder goes up, and the reloadData at the end takes it down again because mediaArray_
    // has four entries; with neither it stays. That is why reloadData must come last.
    if (!emergency || emergency->empty())
        setAlbumErrorType(KSAlbumErrorView::NoFile);
    else
        hideErrorView();
    reloadData();
}

void KSCarCameraHighlightVideoCollectionViewController::httpRequestSuccessed(KSHTTPCommandSever& server,
                                                                             const nlohmann::json& result) {
    // For answers to commands other than 3015, a first Cmd of 3001 makes the page ask for the list
    // again; the rest are ignored.
    if (server.command() != "3015" && firstCmd(result) == "3001") KSAlbumFileManger::requestFileList();
}

void KSCarCameraHighlightVideoCollectionViewController::httpRequestFaild(KSHTTPCommandSever& server, long) {
    // Only a failed 3015 ends the refresh; a failure of another command leaves the refresh and the
    // grid alone.
    if (server.command() != "3015") return;
    endRefresh();
    reloadData();
}
