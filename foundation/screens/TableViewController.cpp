/*
 * Builds a grouped table, makes the screen its data source and delegate, and leaves the
 * pull-to-refresh header and load-more footer to a DDListRefresh helper. The refresh methods are
 * thin forwards that hand the helper the current table, which is still null until viewDidLoad
 * creates it and attaches the helper. Replacing the table moves the delegate links, the header and
 * the footer to the new one. The keyboard methods share one search for the focused field among the
 * table's cells.
 */
#include "foundation/screens/TableViewController.h"

#include <cmath>

#include "foundation/screens/DDNavigationBarLook.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace {

bool isFocusedField(const platform::View* v) {
    if (!v) return false;
    return (dynamic_cast<const platform::TextField*>(v) || dynamic_cast<const platform::TextView*>(v)) &&
           v->isFirstResponder();
}

}  // namespace

// The helper is built from alive_, so alive_ must stay declared before refresh_ in the class:
// members are initialised in declaration order, whatever this list says.
TableViewController::TableViewController()
    : refresh_(this, kRefreshTimeout, DDListRefresh::actionsOf(this, alive_)) {}

TableViewController::~TableViewController() {
    // Drops the screen's own hold on the token that the tap callback checks. Clearing both links
    // afterwards matters because another owner may keep the table longer than this screen.
    alive_.reset();
    if (tableView_) {
        tableView_->setDelegate({});
        tableView_->setDataSource({});
    }
}

void TableViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    tableView_ = std::make_shared<platform::TableView>(view().bounds(), platform::TableViewStyle::Grouped);
    tableView_->setDelegate(weakSelf(static_cast<platform::TableViewDelegate*>(this)));
    tableView_->setDataSource(weakSelf(static_cast<platform::TableViewDataSource*>(this)));
    tableView_->setBackgroundColor(platform::Color::rgb255(250, 250, 250));
    tableView_->setBackgroundView(nullptr);
    tableView_->separatorColor = platform::Color::rgb255(240, 240, 240);
    // The list always fills the screen's view, whatever its frame becomes.
    tableView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view().addSubview(tableView_);
    // Choices made before the list existed.
    refresh_.attach(*tableView_);
    if (tapHidesKeyboard_) applyTapHidesKeyboard();
}

void TableViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    setUpNavigationBar();
}

void TableViewController::viewWillLayoutSubviews() {
    DDBaseViewController::viewWillLayoutSubviews();
    if (tableView_) tableView_->setFrame(view().bounds());
}

void TableViewController::setUpNavigationBar() {
    if (auto* nav = navigationController()) DDNavigationBarLook::apply(*nav);
}

void TableViewController::setIsEnableTapHideKeyBoard(bool enable) {
    // An unchanged value must stop here, since enabling twice would put a second tap recognizer on
    // the table.
    if (enable == tapHidesKeyboard_) return;
    tapHidesKeyboard_ = enable;
    // Before viewDidLoad there is no table to carry the recognizer, so only the flag is kept and
    // viewDidLoad applies it.
    if (tableView_) applyTapHidesKeyboard();
}

void TableViewController::applyTapHidesKeyboard() {
    if (tapHidesKeyboard_) {
        // The recognizer belongs to the table, which can outlive this screen, so the callback
        // holds the token weakly and tests it before using this.
        std::weak_ptr<bool> token = alive_;
        auto tap = std::make_shared<platform::TapGestureRecognizer>([token, this](platform::GestureRecognizer&) {
            if (token.lock()) hideKeyBoard();
        });
        tap->delegate = weakSelf(static_cast<platform::GestureRecognizerDelegate*>(this));
        tableView_->addGestureRecognizer(tap);
    } else {
        // Loops over a copy, because removing a recognizer changes the table's own list.
        std::vector<std::shared_ptr<platform::GestureRecognizer>> all = tableView_->gestureRecognizers();
        for (auto& g : all)
            if (dynamic_cast<platform::TapGestureRecognizer*>(g.get())) tableView_->removeGestureRecognizer(g.get());
    }
}

void TableViewController::setTableView(std::shared_ptr<platform::TableView> table) {
    if (table == tableView_) return;
    // Saved before both are switched off on the old table, so that the new table can be given the
    // same two settings at the end.
    const bool header = refresh_.isHeaderEnabled(), footer = refresh_.isFooterEnabled();
    if (tableView_) {
        setIsEnableHeaderRefresh(false);
        setIsEnableFooterLoadMore(false);
        tableView_->setDelegate({});
        tableView_->setDataSource({});
        tableView_->removeFromSuperview();
    }
    tableView_ = std::move(table);
    if (!tableView_) return;
    tableView_->setDelegate(weakSelf(static_cast<platform::TableViewDelegate*>(this)));
    tableView_->setDataSource(weakSelf(static_cast<platform::TableViewDataSource*>(this)));
    tableView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view().addSubview(tableView_);
    refresh_.attach(*tableView_);
    setIsEnableHeaderRefresh(header);
    setIsEnableFooterLoadMore(footer);
}

void TableViewController::setIsEnableHeaderRefresh(bool enable) { refresh_.setHeaderEnabled(tableView_.get(), enable); }

void TableViewController::setIsEnableFooterLoadMore(bool enable) { refresh_.setFooterEnabled(tableView_.get(), enable); }

void TableViewController::refreshAction() { refresh_.armRefreshTimeout(); }

void TableViewController::loadMoreAction() { refresh_.armLoadMoreTimeout(); }

void TableViewController::endRefresh() { refresh_.endRefresh(tableView_.get()); }

void TableViewController::endLoadMore(bool noMoreData) { refresh_.endLoadMore(tableView_.get(), noMoreData); }

void TableViewController::refreshOverTime() { refresh_.refreshTimedOut(tableView_.get()); }

void TableViewController::loadMoreOverTime() { refresh_.loadMoreTimedOut(tableView_.get()); }

std::pair<platform::TableViewCell*, platform::View*> TableViewController::firstResponderInCells() const {
    if (!tableView_) return {nullptr, nullptr};
    std::vector<platform::TableViewCell*> cells;
    for (int s = 0; s < tableView_->numberOfSections(); ++s)
        for (int r = 0; r < tableView_->numberOfRows(s); ++r)
            if (auto* cell = tableView_->cellForRow({s, r})) cells.push_back(cell);
    // First the cells' accessory fields, then the fields directly in their content views.
    for (auto* cell : cells)
        if (isFocusedField(cell->accessoryView().get())) return {cell, cell->accessoryView().get()};
    for (auto* cell : cells)
        for (auto& sub : cell->contentView().subviews())
            if (isFocusedField(sub.get())) return {cell, sub.get()};
    return {nullptr, nullptr};
}

void TableViewController::hideKeyBoard() {
    auto [cell, field] = firstResponderInCells();
    (void)cell;
    if (field) field->resignFirstResponder();
}

double TableViewController::getFrameOffset(double keyboardHeight) {
    auto [cell, field] = firstResponderInCells();
    (void)field;
    // Without a focused field there is no row to keep visible, and a cell outside the view tree
    // has no superview to convert from.
    if (!cell || !cell->superview()) return 0;
    platform::Rect inView = cell->superview()->convertRectTo(cell->frame(), &view());
    // With a row bottom at 500.5, a keyboard of 300 and a view 667 high, the overlap is 133.5 and
    // the answer 133. An overlap below one point counts as none.
    double over = inView.maxY() + keyboardHeight - view().frame().height();
    return over < 1 ? 0 : std::floor(over);
}

platform::TableViewCell* TableViewController::getTableViewCellWithSubView(platform::View* v) {
    // The search starts at the superview, so a cell passed in does not find itself; null gives
    // null.
    for (platform::View* p = v ? v->superview() : nullptr; p; p = p->superview())
        if (auto* cell = dynamic_cast<platform::TableViewCell*>(p)) return cell;
    return nullptr;
}

bool TableViewController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                              const platform::Touch& touch) {
    // Only the table's own tap: the swipe back must keep working over the rows.
    if (!tableView_ || recognizer.view() != tableView_.get()) return true;
    // Climbs from the touched view. A label in a row meets its cell first and the tap is refused,
    // leaving the touch to row selection, which hides the keyboard through didSelectRow. A touch
    // on empty table space reaches the table itself and is accepted.
    for (platform::View* v = touch.view; v; v = v->superview()) {
        if (dynamic_cast<platform::TableViewCell*>(v)) return false;
        if (v == tableView_.get()) return true;
    }
    return true;
}
