/*
 * Shows the catalogue's day groups as grid sections and runs marking and deletion on them.
 * reloadData takes a pointer to the groups and a sorted list of their day texts, and the grid
 * callbacks turn an index path into a record through these two. A mark lives in the record and is
 * mirrored in the download manager's list, which becomes the removal queue once the user confirms.
 * From then on sendNextRemoval and httpRequestSuccessed call for each other until the queue is
 * empty.
 */
#include "album/KSCarCameraLoopVideoCollectionViewController.h"

#include <algorithm>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSCarCameraLoopVideoCollectionHeaderView.h"
#include "album/KSCarCameraLoopVideoCollectionViewCell.h"
#include "album/KSMediaDetailViewController.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/JsonValue.h"
#include "platform/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {
// The second blank-separated piece of a day text (the date after the weekday).
std::string datePart(const std::string& day) {
    // "Wed 2016/05/04" gives "2016/05/04". A text without a blank gives an empty key, so such days
    // tie with one another when sorted.
    const auto blank = day.find(' ');
    if (blank == std::string::npos) return {};
    const auto rest = day.substr(blank + 1);
    return rest.substr(0, rest.find(' '));
}

// The status the camera gave a command in a delegate-path answer (records keyed by Cmd).
std::optional<std::string> statusOf(const nlohmann::json& result, const std::string& cmd) {
    using platform::JsonValue;
    // The lookup goes by command and then by field, as in {"4003": {"Status": "0"}}. An empty
    // result means no status text was found, which the removal handler counts as a refusal.
    return JsonValue::strictText(JsonValue::member(JsonValue::member(result, cmd), "Status"));
}

// Gives the first Cmd text found among the answer's records, or an empty string when the answer
// isn't an object or has none.
std::string answerCmd(const nlohmann::json& result) {
    if (!result.is_object()) return {};
    for (const auto& [key, value] : result.items())
        if (auto c = platform::JsonValue::strictText(platform::JsonValue::member(value, "Cmd"))) return *c;
    return {};
}

}  // namespace

// The comparison is reversed to put the newest first, and days with equal dates keep their
// incoming order. Comparing numbers matters for unpadded dates: 2016/5/10 comes before 2016/5/9
// here, while plain text order would put the 9th first.
std::vector<std::string> KSCarCameraLoopVideoCollectionViewController::sortedDays(std::vector<std::string> days) {
    std::stable_sort(days.begin(), days.end(), [](const std::string& a, const std::string& b) {
        return Strings::compareNumeric(datePart(a), datePart(b)) > 0;
    });
    return days;
}

// The cell and header are registered under the same identifiers that cellForItem and
// viewForSupplementaryElement dequeue with, so a change to either must be made in both places.
void KSCarCameraLoopVideoCollectionViewController::viewDidLoad() {
    KSCarCameraAlbumBaseCollectionViewController::viewDidLoad();
    observeFileList();
    auto* grid = collectionView();
    grid->registerCell<KSCarCameraLoopVideoCollectionViewCell>(KSCarCameraLoopVideoCollectionViewCell::kIdentifier);
    grid->registerSupplementaryView("header", KSCarCameraLoopVideoCollectionHeaderView::kIdentifier,
                                    [] { return std::make_shared<KSCarCameraLoopVideoCollectionHeaderView>(); });
    grid->setAccessibilityIdentifier("album-trip-grid");
    setIsEnableHeaderRefresh(true);
}

// Ends any refresh still showing and reads the catalogue again, since it may have changed while
// the page was off screen.
void KSCarCameraLoopVideoCollectionViewController::viewWillAppear(bool animated) {
    KSCarCameraAlbumBaseCollectionViewController::viewWillAppear(animated);
    endRefresh();
    reloadData();
}

// Rebuilds the days from the catalogue. Code that changes only marks calls the base version
// directly, because the days stay the same.
void KSCarCameraLoopVideoCollectionViewController::reloadData() {
    videoList_ = KSAlbumFileManger::shareFileManager().loopVideoFile();
    std::vector<std::string> days;
    if (videoList_)
        for (const auto& [day, list] : *videoList_) days.push_back(day);
    videoDateArray_ = sortedDays(std::move(days));
    // The grid is reloaded only after both members are replaced, since its callbacks index
    // videoDateArray_ and look the result up in videoList_.
    KSCarCameraAlbumBaseCollectionViewController::reloadData();
    // This only takes the error view away; showing one is left to fileListDidChange and the
    // failure handlers.
    if (videoList_ && !videoList_->empty()) hideErrorView();
}

void KSCarCameraLoopVideoCollectionViewController::refreshAction() {
    KSCarCameraAlbumBaseCollectionViewController::refreshAction();
    if (auto d = delegate()) d->getAllFile();
}

// Goes from section to day text to day group to item. An index out of range, or a day the
// catalogue no longer holds, gives null, so callers must check the result.
KSCarCameraLoopVideoCollectionViewController::Video KSCarCameraLoopVideoCollectionViewController::recordAt(IndexPath ip) const {
    if (!videoList_ || ip.section < 0 || ip.section >= static_cast<int>(videoDateArray_.size())) return nullptr;
    auto it = videoList_->find(videoDateArray_[ip.section]);
    if (it == videoList_->end() || ip.item() < 0 || ip.item() >= static_cast<int>(it->second.size())) return nullptr;
    return it->second[ip.item()];
}

// Also tells the base whether there are files, so that flag follows videoDateArray_ each time the
// grid asks for its sections.
int KSCarCameraLoopVideoCollectionViewController::numberOfSections(CollectionView&) {
    const bool have = !videoDateArray_.empty();
    setIsHaveFile(have);
    return static_cast<int>(videoDateArray_.size());
}

// A section whose day has left the catalogue counts as empty.
int KSCarCameraLoopVideoCollectionViewController::numberOfItems(CollectionView&, int section) {
    if (!videoList_ || section < 0 || section >= static_cast<int>(videoDateArray_.size())) return 0;
    auto it = videoList_->find(videoDateArray_[section]);
    return it == videoList_->end() ? 0 : static_cast<int>(it->second.size());
}

// Three squares and two gaps of 1 fill the width: a grid 377 wide gives (377 - 2) / 3 = 125, and 3
// x 125 + 2 = 377. The 2 must change along with the column count or the item spacing.
std::optional<Size> KSCarCameraLoopVideoCollectionViewController::sizeForItem(CollectionView& grid, IndexPath) {
    const double w = (grid.bounds().width() - 2) / 3;
    return Size{w, w};
}

std::optional<EdgeInsets> KSCarCameraLoopVideoCollectionViewController::insetForSection(CollectionView&, int) {
    return EdgeInsets{0, 0, 0, 0};
}

std::optional<Size> KSCarCameraLoopVideoCollectionViewController::referenceSizeForHeader(CollectionView&, int) {
    return Size{Screen::bounds().width, 30};
}

std::shared_ptr<CollectionViewCell> KSCarCameraLoopVideoCollectionViewController::cellForItem(CollectionView& grid, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<KSCarCameraLoopVideoCollectionViewCell>(
        grid.dequeueReusableCell(KSCarCameraLoopVideoCollectionViewCell::kIdentifier, ip));
    if (!cell) return nullptr;
    cell->setVideoDetail(recordAt(ip));
    cell->setAccessibilityIdentifier("album-trip-cell-" + std::to_string(ip.section) + "-" + std::to_string(ip.item()));
    return cell;
}

std::shared_ptr<CollectionReusableView> KSCarCameraLoopVideoCollectionViewController::viewForSupplementaryElement(
    CollectionView& grid, const std::string& kind, IndexPath ip) {
    if (kind != "header") return nullptr;
    auto header = std::dynamic_pointer_cast<KSCarCameraLoopVideoCollectionHeaderView>(
        grid.dequeueReusableSupplementaryView(kind, KSCarCameraLoopVideoCollectionHeaderView::kIdentifier, ip));
    // The section's day text is both the group's key and the header's title, so it's shown whole,
    // weekday included.
    if (header && ip.section >= 0 && ip.section < static_cast<int>(videoDateArray_.size()))
        header->dateLabel().setText(videoDateArray_[ip.section]);
    return header;
}

void KSCarCameraLoopVideoCollectionViewController::didSelectItem(CollectionView& grid, IndexPath ip) {
    grid.deselectItem(ip, false);  // the marks live in the records
    if (isComposing_) selectLoopVideoFileWithIndex(ip);
    else if (auto record = recordAt(ip)) KSMediaDetailViewController::openFrom(*this, record);
}

// Flips one record's mark and keeps the download manager's list in step with it. The delegate
// hears false once no file is left unmarked, and true after an unmarking.
void KSCarCameraLoopVideoCollectionViewController::selectLoopVideoFileWithIndex(IndexPath ip) {
    auto record = recordAt(ip);
    if (!record) return;
    record->setIsSelected(!record->isSelected());
    if (record->isSelected()) {
        KSAlbumDownloadManger::shareAlbumDownloadManager().addLoopVideoDownloadItem(record);
        // The count runs over all days, not just the tapped section: with 7 files on two days and
        // 6 already marked, the seventh tap makes marked equal to all.
        std::size_t all = 0, marked = 0;
        if (videoList_)
            for (const auto& [day, list] : *videoList_) {
                all += list.size();
                marked += static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const Video& v) { return v->isSelected(); }));
            }
        if (marked >= all)
            if (auto d = delegate()) d->changeSelectItem(false);
    } else {
        KSAlbumDownloadManger::shareAlbumDownloadManager().removeLoopVideoDownloadItem(record);
        if (auto d = delegate()) d->changeSelectItem(true);
    }
    changeTitleOfNavBar();
    KSCarCameraAlbumBaseCollectionViewController::reloadData();
}

// The count comes from the download manager, not from the records, so this must run after the list
// has been changed.
void KSCarCameraLoopVideoCollectionViewController::changeTitleOfNavBar() {
    showSelectedCount(KSAlbumDownloadManger::shareAlbumDownloadManager().loopVideoDownloadItemCount());
}

// Only records whose mark differs are touched, so selecting all after a few taps doesn't add those
// files to the download list twice.
void KSCarCameraLoopVideoCollectionViewController::groupItemIsSelect(bool select) {
    if (videoList_)
        for (auto& [day, list] : *videoList_)
            for (auto& record : list) {
                if (select && !record->isSelected()) {
                    record->setIsSelected(true);
                    KSAlbumDownloadManger::shareAlbumDownloadManager().addLoopVideoDownloadItem(record);
                } else if (!select && record->isSelected()) {
                    record->setIsSelected(false);
                    KSAlbumDownloadManger::shareAlbumDownloadManager().removeLoopVideoDownloadItem(record);
                }
            }
    changeTitleOfNavBar();
    KSCarCameraAlbumBaseCollectionViewController::reloadData();
}

// Leaving edit mode drops every mark, and with it the matching entries in the download list.
void KSCarCameraLoopVideoCollectionViewController::setComposingStatus(bool composing, std::shared_ptr<Label> label) {
    KSCarCameraAlbumBaseCollectionViewController::setComposingStatus(composing, std::move(label));
    if (!composing) groupItemIsSelect(false);
}

// Edit mode ends on every path through here, even when nothing is marked or there is no window to
// show the sheet in. The deletion itself starts only from the sheet's delete action.
void KSCarCameraLoopVideoCollectionViewController::deleteSelectedVideos() {
    if (KSAlbumDownloadManger::shareAlbumDownloadManager().loopVideoDownloadItemCount() == 0) {
        isComposing_ = false;
        return;
    }
    auto window = keyWindow();
    isComposing_ = false;
    if (!window) return;
    // The sheet's actions run later and may outlive the page, so they hold it weakly.
    auto weak = weakSelf(this);
    auto sheet = DDActionSheet::actionSheetWithTitle(
        Localization::string("album_those_file_will_delete"),
        [weak] {
            if (auto self = weak.lock()) self->groupItemIsSelect(false);
        },
        Localization::string("app_cancel"),
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // The queue must be filled before the download list is emptied. The records still
            // carry their marks at this point, and the last step clears them.
            self->selectedVideos() = KSAlbumDownloadManger::shareAlbumDownloadManager().loopVideoDownArr();
            KSAlbumDownloadManger::shareAlbumDownloadManager().removeAllLoopVideoDownloadItem();
            self->showWaiting();
            self->sendNextRemoval();
            self->groupItemIsSelect(false);
        },
        Localization::string("app_delete"), {}, {});
    sheet->showInView(*window);
}

// Sends the removal for the front file but leaves it in the queue; the handler of the answer takes
// it out. With a and b queued: send a, answer, drop a, send b, answer, drop b, and the empty queue
// then hides the waiting view.
void KSCarCameraLoopVideoCollectionViewController::sendNextRemoval() {
    auto& queue = selectedVideos();
    if (queue.empty()) {
        hideWaiting();
        return;
    }
    KSCarCameraCommand::commandRemoveCarCameraFileWithPath(queue.front()->originalPath());
}

void KSCarCameraLoopVideoCollectionViewController::httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) {
    if (server.command() == "4003") {
        auto& queue = selectedVideos();
        if (queue.empty()) {  // edit mode ended meanwhile: the chain stops here
            hideWaiting();
            return;
        }
        // Only one removal is under way at a time, so the answer belongs to the front record. It's
        // copied out first because the erase drops the queue's own reference.
        Video done = queue.front();
        queue.erase(queue.begin());
        // A file the camera refused to delete stays listed, and the user is told.
        const auto status = statusOf(result, "4003");
        // Only status 0 takes the file out of the catalogue. A refused file has left the queue as
        // well, so it isn't tried again and the chain goes on with the next one.
        if (status && *status == "0") {
            KSAlbumFileManger::shareFileManager().removeAnObject(done);
        } else if (auto window = keyWindow()) {
            QuickNoteView::toastInView(*window, Localization::string("album_image_delete_fail"));
        }
        // The days are rebuilt before the next command, so a day that lost its last file can leave
        // the grid.
        reloadData();
        sendNextRemoval();
        return;
    }
    // An answer to another command whose first Cmd is 3001 makes the delegate fetch the files
    // again. Answers to 3015 are left out.
    if (server.command() != "3015" && answerCmd(result) == "3001")
        if (auto d = delegate()) d->getAllFile();
}

// Only a failed 3015 is handled here: the refresh ends and the page shows what the catalogue holds
// now.
void KSCarCameraLoopVideoCollectionViewController::httpRequestFaild(KSHTTPCommandSever& server, long) {
    if (server.command() != "3015") return;
    endRefresh();
    reloadData();
}

// A null catalogue and an empty one both count as no files.
void KSCarCameraLoopVideoCollectionViewController::fileListDidChange() {
    KSCarCameraAlbumBaseCollectionViewController::fileListDidChange();
    auto* groups = KSAlbumFileManger::shareFileManager().loopVideoFile();
    if (!groups || groups->empty())
        setAlbumErrorType(KSAlbumErrorView::NoFile);
    else
        hideErrorView();
    reloadData();
}

// A failed list or removal empties the catalogue: the page drops its days and any deletion.
void KSCarCameraLoopVideoCollectionViewController::httpSeverGetFileFaild() {
    // With the queue emptied, a removal answer that still comes in finds nothing to take and ends
    // the chain.
    selectedVideos().clear();
    hideWaiting();
    // Days and groups are dropped together, before the base handler, so a redraw started from
    // there finds no sections.
    videoDateArray_.clear();
    videoList_ = nullptr;
    KSCarCameraAlbumBaseCollectionViewController::httpSeverGetFileFaild();
}

// Without a card the page is emptied in the same order as after a failed list, and only the base
// handler differs.
void KSCarCameraLoopVideoCollectionViewController::carCameraHaveNoSDCard() {
    selectedVideos().clear();
    hideWaiting();
    videoDateArray_.clear();
    videoList_ = nullptr;
    KSCarCameraAlbumBaseCollectionViewController::carCameraHaveNoSDCard();
}
