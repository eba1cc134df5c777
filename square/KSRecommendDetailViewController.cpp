/*
 * Loads the videos of one category and lists them in a table. The first load and the pull to
 * refresh both go through startLoadAllData, which either sends the request or shows the error
 * view. An answer replaces recommendMutableArray_, and the table callbacks take the row count,
 * heights, cells and tapped video from that array by row index.
 */
#include "square/KSRecommendDetailViewController.h"

#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "square/KSCarCameraNetworkVideoDetailViewController.h"
#include "square/KSLatestSquareTableViewCell.h"
#include "square/KSSquareErrorView.h"
#include "square/KSSquareFeed.h"

using namespace platform;

KSRecommendDetailViewController::KSRecommendDetailViewController(KSRecommendObject object)
    : recommendObject_(std::move(object)) {}

void KSRecommendDetailViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    const Size screen = Screen::bounds();
    setTitle(recommendObject_.typeName().value_or(""));
    auto table = make<TableView>(Rect(0, 0, screen.width, screen.height - 64), TableViewStyle::Plain);
    table->setTableFooterView(make<View>());
    table->separatorStyle = TableViewSeparatorStyle::None;
    table->setBackgroundColor(Color::white(250.0 / 255));
    table->setAccessibilityIdentifier("recommend-detail-table");
    setTableView(table);
    setIsEnableHeaderRefresh(true);
    // Created before startLoadAllData, which may have to show it at once, and added to the view
    // after the table is set.
    squareErrorView_ = std::make_shared<KSSquareErrorView>();
    squareErrorView_->setFrame(Rect(0, 0, screen.width, screen.height));
    squareErrorView_->setHidden(true);
    view().addSubview(squareErrorView_);
    startLoadAllData();
    baseSetDefaultNavLeftButtonIsBack();
    baseInteractivePopGestureRecognizerEnable(false);
}

void KSRecommendDetailViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // The bar belongs to the navigation controller and is shared by its screens, so the image is
    // cleared at each appearance and not once in viewDidLoad.
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(nullptr);
}

void KSRecommendDetailViewController::refreshAction() {
    TableViewController::refreshAction();
    startLoadAllData();
}

void KSRecommendDetailViewController::startLoadAllData() {
    // Hidden first, so that a refresh after the connection returns removes the view an earlier
    // offline attempt showed. The pointer is null until viewDidLoad has run.
    if (squareErrorView_) squareErrorView_->setHidden(true);
    if (KSSquareFeed::isInternetReachable())
        loadLatestData();
    else if (squareErrorView_)
        squareErrorView_->setHidden(false);
}

void KSRecommendDetailViewController::loadLatestData() {
    // The request may outlast the screen. With a weak reference it does not keep the controller
    // alive, and an answer that comes after its end is dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    KSRequestManager::sharedManager()->requestRecommendWithTypeId(
        std::to_string(recommendObject_.typeId()),
        [weak](const std::optional<nlohmann::json>& answer, const std::optional<Error>& error) {
            auto self = std::static_pointer_cast<KSRecommendDetailViewController>(weak.lock());
            if (!self) return;
            // On an error or a missing answer the array is left alone, so the rows of an earlier
            // load stay listed.
            if (!error && answer) {
                // The array changes now but the table is reloaded later, from the main loop. In
                // between, the table may ask for rows of the old, longer list, which is why the
                // row callbacks check the index against the array's present size.
                self->recommendMutableArray_ = KSSquareFeed::latests(*answer);
                RunLoop::main().post([weak] {
                    if (auto s = std::static_pointer_cast<KSRecommendDetailViewController>(weak.lock()))
                        if (auto* table = s->tableView()) table->reloadData();
                });
            }
            // Reached after success and failure alike, so the refresh header does not stay open
            // when a request fails.
            self->endRefresh();
        });
}

std::shared_ptr<TableViewCell> KSRecommendDetailViewController::cellForRow(TableView& table, IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<KSLatestSquareTableViewCell>(
        table.dequeueReusableCell(KSLatestSquareTableViewCell::kIdentifier));
    // A new cell is made when the table has none to reuse, or when the one it returns is of
    // another type and the cast gives null.
    if (!cell)
        cell = std::make_shared<KSLatestSquareTableViewCell>(TableViewCellStyle::Default, KSLatestSquareTableViewCell::kIdentifier);
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setAccessibilityIdentifier("latest-row-" + std::to_string(indexPath.row));
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(recommendMutableArray_.size()))
        cell->setLatestObject(recommendMutableArray_[indexPath.row]);
    return cell;
}

std::optional<double> KSRecommendDetailViewController::heightForRow(TableView&, IndexPath indexPath) {
    // A row beyond the array takes no space: with 4 videos left, row 7 gets height 0.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(recommendMutableArray_.size())) return 0.0;
    return KSLatestSquareTableViewCell::heightForRowWithModel(recommendMutableArray_[indexPath.row]);
}

void KSRecommendDetailViewController::didSelectRow(TableView&, IndexPath indexPath) {
    // Checked again at the tap, because the list stays on screen when the connection drops after
    // loading, while the video is opened by its network address.
    if (!KSSquareFeed::isInternetReachable()) {
        QuickNoteView::toasWithText(Localization::string("square_no_network"));
        return;
    }
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(recommendMutableArray_.size())) return;
    const auto& video = recommendMutableArray_[indexPath.row];
    KSCarCameraNetworkVideoDetailViewController::pushOn(navigationController(), video.videoUrl(), video.videoName(),
                                                        video.shareUrl());
}
