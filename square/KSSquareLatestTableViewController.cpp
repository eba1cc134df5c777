/*
 * Shows the newest videos as a table fed either by a request or by the copy of the last good
 * answer. Each load picks its source by the current network state, and both sources end in fill,
 * which replaces the record list at once and posts the table's reload to the main loop. The table
 * callbacks read that same list by row. Because the list can change before the table reloads, they
 * check the row against its size first.
 */
#include "square/KSSquareLatestTableViewController.h"

#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "square/KSCarCameraNetworkVideoDetailViewController.h"
#include "square/KSLatestSquareTableViewCell.h"
#include "square/KSSquareErrorView.h"
#include "square/KSSquareFeed.h"
#include "square/KSSquareSegmentedViewController.h"

using namespace platform;

void KSSquareLatestTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    const Size screen = Screen::bounds();
    auto table = make<TableView>(Rect(0, 0, screen.width, screen.height - 64), TableViewStyle::Plain);
    // The factory makes a cell when the table has none to reuse under this identifier; cellForRow
    // asks with the same one.
    table->registerCell(KSLatestSquareTableViewCell::kIdentifier, [] {
        return std::make_shared<KSLatestSquareTableViewCell>(TableViewCellStyle::Default,
                                                             KSLatestSquareTableViewCell::kIdentifier);
    });
    table->setTableFooterView(make<View>());
    table->separatorStyle = TableViewSeparatorStyle::None;
    table->setBackgroundColor(Color::white(250.0 / 255));
    table->setAccessibilityIdentifier("latest-table");
    setTableView(table);
    setIsEnableHeaderRefresh(true);
    // Starts hidden. Only an offline load that finds no stored copy shows it, and the next load
    // hides it again.
    squareErrorView_ = std::make_shared<KSSquareErrorView>();
    squareErrorView_->setFrame(Rect(0, 0, screen.width, screen.height));
    squareErrorView_->setHidden(true);
    view().addSubview(squareErrorView_);
}

void KSSquareLatestTableViewController::viewWillLayoutSubviews() {
    TableViewController::viewWillLayoutSubviews();  // the list fills the page
    if (auto* list = tableView()) list->setFrame(KSSquareSegmentedViewController::pageListFrame());
}

void KSSquareLatestTableViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    if (auto* table = tableView()) {
        table->setFrame(KSSquareSegmentedViewController::pageListFrame());
        table->reloadData();
    }
}

void KSSquareLatestTableViewController::startLoadData() {
    // The view exists only after viewDidLoad, so the pointer is checked. Hiding it before the
    // source is chosen clears the message left by an earlier offline load.
    if (squareErrorView_) squareErrorView_->setHidden(true);
    if (KSSquareFeed::isInternetReachable())
        loadLatestDataFromInternet();
    else
        laodLatestDataFromLocal();
}

void KSSquareLatestTableViewController::refreshAction() {
    TableViewController::refreshAction();
    startLoadData();
}

void KSSquareLatestTableViewController::fill(const nlohmann::json& answer) {
    latestmutableArray_ = KSSquareFeed::latests(answer);
    // The table shows the new list on a later turn of the main loop.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Until this runs the table may still ask for rows of the old list while the array holds the
    // new one, for example row 9 after a shrink from 10 records to 4. The weak pointer lets the
    // page go away before the turn comes.
    RunLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<KSSquareLatestTableViewController>(weak.lock()))
            if (auto* table = self->tableView()) table->reloadData();
    });
}

void KSSquareLatestTableViewController::loadLatestDataFromInternet() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    KSRequestManager::sharedManager()->requestLatestWithBlock(
        [weak](const std::optional<nlohmann::json>& answer, const std::optional<Error>& error) {
            // The request can outlast the page; the answer is then dropped and not stored either.
            auto self = std::static_pointer_cast<KSSquareLatestTableViewController>(weak.lock());
            if (!self) return;
            // A failed request, or one without an answer, leaves both the shown list and the
            // stored copy as they were, so a bad load never wipes good data.
            if (!error && answer) {
                self->fill(*answer);
                KSSquareFeed::storeAnswer(KSSquareFeed::kLatestDataKey, *answer);
            }
            // Runs after success and failure alike, so the pull-to-refresh state ends in both
            // cases.
            self->endRefresh();
        });
}

void KSSquareLatestTableViewController::laodLatestDataFromLocal() {
    auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kLatestDataKey);
    // Only a copy that was never stored brings up the no-network view. A stored answer without
    // videos goes on to fill and gives an empty table.
    if (!stored) {
        if (squareErrorView_) squareErrorView_->setHidden(false);
        return;
    }
    fill(*stored);
}

std::shared_ptr<TableViewCell> KSSquareLatestTableViewController::cellForRow(TableView& table, IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<KSLatestSquareTableViewCell>(
        table.dequeueReusableCell(KSLatestSquareTableViewCell::kIdentifier));
    // Covers a dequeue that returns nothing or a cell of another class, so the table gets a cell
    // in every case.
    if (!cell)
        cell = std::make_shared<KSLatestSquareTableViewCell>(TableViewCellStyle::Default, KSLatestSquareTableViewCell::kIdentifier);
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setAccessibilityIdentifier("latest-row-" + std::to_string(indexPath.row));
    // A row outside the list still gets a cell, but no record is set on it; heightForRow gives
    // such a row no height.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(latestmutableArray_.size()))
        cell->setLatestObject(latestmutableArray_[indexPath.row]);
    return cell;
}

std::optional<double> KSSquareLatestTableViewController::heightForRow(TableView&, IndexPath indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(latestmutableArray_.size())) return 0.0;
    return KSLatestSquareTableViewCell::heightForRowWithModel(latestmutableArray_[indexPath.row]);
}

void KSSquareLatestTableViewController::didSelectRow(TableView&, IndexPath indexPath) {
    // The network is checked before the row, so an offline tap shows the notice and opens nothing,
    // even when the list came from the stored copy.
    if (!KSSquareFeed::isInternetReachable()) {
        QuickNoteView::toastInView(view(), Localization::string("square_no_network"), -64);
        return;
    }
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(latestmutableArray_.size())) return;
    const auto& video = latestmutableArray_[indexPath.row];
    KSCarCameraNetworkVideoDetailViewController::pushOn(navigationController(), video.videoUrl(), video.videoName(),
                                                        video.shareUrl());
}
