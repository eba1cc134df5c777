#pragma once
#include <memory>

#include "foundation/screens/DDBaseViewController.h"
#include "foundation/screens/DDListRefresh.h"
#include "platform/ui/TableView.h"

namespace platform {
class TextField;
}

// A base screen that owns a grouped table filling the screen. It can switch on a
// pull-to-refresh header and a load-more footer: pulling (or loading more) arms a 10-second
// time-out; the subclass fetches its data and calls endRefresh (endLoadMore) when the answer
// arrives, and without an answer in time the base ends the header itself and toasts
// "app_net_overtime".
class TableViewController : public DDBaseViewController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
public:
    static constexpr double kRefreshTimeout = 10.0;

    TableViewController();
    ~TableViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Shows the navigation bar in the app's colour, not translucent.
    void setUpNavigationBar();

    platform::TableView* tableView() const { return tableView_.get(); }
    const std::shared_ptr<platform::TableView>& tableViewPtr() const { return tableView_; }
    // A subclass may put its own list in place of the base's (a plain one, say); the refresh
    // header and footer move to it.
    void setTableView(std::shared_ptr<platform::TableView> table);

    bool isEnableTapHideKeyBoard() const { return tapHidesKeyboard_; }
    void setIsEnableTapHideKeyBoard(bool enable);
    bool isEnableHeaderRefresh() const { return refresh_.isHeaderEnabled(); }
    void setIsEnableHeaderRefresh(bool enable);
    bool isEnableFooterLoadMore() const { return refresh_.isFooterEnabled(); }
    void setIsEnableFooterLoadMore(bool enable);

    // Subclasses override the actions, call the base first, then start their request.
    virtual void refreshAction();
    virtual void loadMoreAction();
    void endRefresh();
    void endLoadMore(bool noMoreData);
    virtual void refreshOverTime();
    virtual void loadMoreOverTime();

    // Ends the editing of the first responder among the visible cells' fields.
    void hideKeyBoard();
    // How far the focused row's bottom plus a keyboard of this height reaches below the
    // screen's view, in whole points; 0 when it does not (or no field is focused).
    double getFrameOffset(double keyboardHeight);
    // The nearest cell among the view's superviews.
    static platform::TableViewCell* getTableViewCellWithSubView(platform::View* view);

    // Default answers: no sections, no rows, rows 44 points high.
    int numberOfSections(platform::TableView&) override { return 0; }
    int numberOfRows(platform::TableView&, int) override { return 0; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override {
        return nullptr;
    }
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 44.0; }
    void didSelectRow(platform::TableView&, platform::IndexPath) override { hideKeyBoard(); }

    // The tap that hides the keyboard takes no touch that lands in a cell.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;

private:
    void applyTapHidesKeyboard();
    // The focused field among the visible cells, with its cell.
    std::pair<platform::TableViewCell*, platform::View*> firstResponderInCells() const;

    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DDListRefresh refresh_;
    bool tapHidesKeyboard_ = false;
};
