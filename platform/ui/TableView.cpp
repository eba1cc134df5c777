/*
 * Turns the counts, heights and titles from a data source and delegate into stacked y positions,
 * and keeps cells only for rows that cross the visible bounds. computeGeometry measures into
 * sections_, tile reads it to recycle and request cells, and placeSectionViews adds headers and
 * footers. reloadData does all of this afresh, while a scroll only tiles and a width change
 * measures again. Until loaded_ is set by the first reload, tile does nothing. Touches are matched
 * to rows through the same geometry and end in tapRow, which reports to the delegate; selectRow
 * and deselectRow do not.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace platform {

namespace {

// The title view of a section header or footer.
std::shared_ptr<View> titleView(const std::string& text, bool grouped, bool header) {
    auto v = std::make_shared<View>();
    if (!grouped) v->setBackgroundColor(Color::rgb255(247, 247, 247));
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(Font::systemFont(grouped ? (header ? 14 : 13) : 15));
    label->setTextColor(grouped ? Color::rgb255(109, 109, 114) : Color::blackColor());
    // The tag is how placeSectionViews finds this label again to give it its side margins.
    label->setTag(1);
    label->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->addSubview(label);
    return v;
}

}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style) {
    // These are only starting values: both heights are public, and a later assignment counts from
    // the next computeGeometry.
    sectionHeaderHeight = style == TableViewStyle::Grouped ? 18 : 22;
    sectionFooterHeight = sectionHeaderHeight;
    alwaysBounceVertical = true;
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::whiteColor());
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    // Clearing loaded_ puts the reload off until the next layout, so setting source and delegate
    // together costs one reload. Meanwhile tile returns at once and existing cells stay as they
    // are.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    delegate_ = d;
    // The same object is kept twice: delegate_ serves the row callbacks, and the inherited
    // delegate serves scrolling, since a TableViewDelegate is also a ScrollViewDelegate.
    delegate = d;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (headerView_) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    if (headerView_) addSubview(headerView_);
    // The header's height shifts every row, so a loaded table is measured again, which also clears
    // the selection. Before the first load, layout will do it.
    if (loaded_) reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    if (footerView_) addSubview(footerView_);
    if (loaded_) reloadData();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 keeps it behind everything; tile counts on this when it inserts cells at index 1.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableView::registerCell(const std::string& id, std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[id] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id) {
    if (auto cell = cells_.take(id)) return cell;
    auto it = factories_.find(id);
    // The second test skips an empty std::function, which would throw when called.
    if (it != factories_.end() && it->second) return it->second();
    return nullptr;
}

// Answers from the last measurement, not from the data source, so new rows show up here only after
// a reload.
int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].rowY.size());
}

// Walks down the content once, adding each height to y. With a 50 high header view and one plain,
// titled section of three default rows, the section header sits at 50, the rows at 72, 116 and
// 160, and the content ends at 204.
void TableView::computeGeometry() {
    auto ds = dataSource_.lock();
    auto del = delegate_.lock();
    double w = bounds().width();
    double y = 0;
    if (headerView_) {
        double h = headerView_->frame().height();
        headerView_->setFrame(Rect(0, 0, w, h));
        y += h;
    }
    sections_.clear();
    // Without a data source n is 0, so the loop body may use ds unchecked.
    int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    bool grouped = style_ == TableViewStyle::Grouped;
    for (int s = 0; s < n; ++s) {
        Section sec;
        auto headerHeight = del ? del->heightForHeader(*this, s) : std::nullopt;
        if (!headerHeight) {
            // The delegate's view is only tested for existence here; sectionView asks for it again
            // when the header comes on screen.
            bool hasTitle = ds->titleForHeader(*this, s).has_value() || (del && del->viewForHeader(*this, s));
            // With the default heights, a grouped header gets 38 with a title and 18 without, a
            // plain one 22 with a title and 0 without.
            headerHeight = hasTitle ? (grouped ? std::max(38.0, sectionHeaderHeight) : sectionHeaderHeight)
                                    : (grouped ? sectionHeaderHeight : 0.0);
        }
        sec.headerY = y;
        sec.headerHeight = std::max(0.0, *headerHeight);
        y += sec.headerHeight;
        int rows = std::max(0, ds->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            auto h = del ? del->heightForRow(*this, {s, r}) : std::nullopt;
            // Negative heights become 0 so that y never runs backwards. A row of height 0 keeps
            // its index but gets no cell, because tile passes over it.
            double rh = std::max(0.0, h.value_or(rowHeight));
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(rh);
            y += rh;
        }
        auto footerHeight = del ? del->heightForFooter(*this, s) : std::nullopt;
        if (!footerHeight) {
            bool hasTitle = ds->titleForFooter(*this, s).has_value() || (del && del->viewForFooter(*this, s));
            // Grouped tables keep the footer space even without a title; plain ones drop it.
            footerHeight = hasTitle || grouped ? sectionFooterHeight : 0.0;
        }
        sec.footerY = y;
        sec.footerHeight = std::max(0.0, *footerHeight);
        y += sec.footerHeight;
        sections_.push_back(std::move(sec));
    }
    if (footerView_) {
        double h = footerView_->frame().height();
        footerView_->setFrame(Rect(0, y, w, h));
        y += h;
    }
    setContentSize({w, y});
}

void TableView::reloadData() {
    // Holds the table alive through the callbacks below, in case one of them releases its last
    // other owner.
    auto keep = weak_from_this().lock();
    loaded_ = true;
    cells_.recycleAll();
    for (auto& [k, v] : sectionViews_) v->removeFromSuperview();
    sectionViews_.clear();
    // Old index paths may mean other rows after a reload, so the selection is dropped, without
    // didDeselectRow calls.
    selected_.clear();
    computeGeometry();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point o = contentOffset();
    // Fewer rows can leave the offset past the end: at 500 with a new maximum of 200 it moves to
    // 200. During a drag the offset is left as it is.
    if (!isDragging()) {
        Point c{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
        if (c != o) {
            Rect b = bounds();
            setBounds(Rect(c, b.size));
        }
    }
    tile();
}

// Gives the row's place in content coordinates, or an empty rect for a row that does not exist;
// tile relies on the latter to drop stale cells.
Rect TableView::rectForRow(IndexPath ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections()) return {};
    const Section& s = sections_[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= static_cast<int>(s.rowY.size())) return {};
    return Rect(0, s.rowY[static_cast<std::size_t>(ip.row)], bounds().width(), s.rowHeight[static_cast<std::size_t>(ip.row)]);
}

Rect TableView::rectForHeader(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return Rect(0, s.headerY, bounds().width(), s.headerHeight);
}

// Each row owns its top edge but not its bottom one: with rows at 0 and 44, y = 44 is the second
// row. Points on headers, footers or beyond the width give nothing.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        for (std::size_t r = 0; r < sec.rowY.size(); ++r)
            if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowHeight[r] && p.x >= 0 && p.x < bounds().width())
                return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const { return cells_.indexOf(cell); }
TableViewCell* TableView::cellForRow(IndexPath ip) const { return cells_.find(ip); }
std::vector<TableViewCell*> TableView::visibleCells() const { return cells_.cells(); }
std::vector<IndexPath> TableView::indexPathsForVisibleRows() const { return cells_.indexPaths(); }

// Views are cached by section and header flag until the next reload. A delegate's view wins over a
// title; when there is neither, nothing is cached and the question is asked again on the next
// pass.
std::shared_ptr<View> TableView::sectionView(int section, bool header) {
    auto key = std::make_pair(section, header);
    auto it = sectionViews_.find(key);
    if (it != sectionViews_.end()) return it->second;
    std::shared_ptr<View> v;
    auto del = delegate_.lock();
    auto ds = dataSource_.lock();
    if (del) v = header ? del->viewForHeader(*this, section) : del->viewForFooter(*this, section);
    if (!v && ds) {
        auto title = header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section);
        if (title) v = titleView(*title, style_ == TableViewStyle::Grouped, header);
    }
    if (v) sectionViews_[key] = v;
    return v;
}

void TableView::tile() {
    // Callbacks made while tiling can lead back here through a scroll or layout; the flag stops a
    // nested pass from changing cells_.visible under the loop.
    if (!loaded_ || tiling_) return;
    tiling_ = true;
    auto ds = dataSource_.lock();
    auto del = delegate_.lock();
    Rect visibleRect = bounds();
    double top = visibleRect.y(), bottom = visibleRect.maxY();
    double w = visibleRect.width();
    // Cells that left the screen go to the pool.
    for (auto it = cells_.visible.begin(); it != cells_.visible.end();) {
        Rect r = rectForRow(it->first);
        if (r.height() <= 0 || r.maxY() <= top || r.y() >= bottom) {
            cells_.recycle(it->second);
            it = cells_.visible.erase(it);
        } else {
            it->second->setFrame(r);
            ++it;
        }
    }
    for (std::size_t s = 0; s < sections_.size() && ds; ++s) {
        const Section& sec = sections_[s];
        for (std::size_t r = 0; r < sec.rowY.size(); ++r) {
            double y = sec.rowY[r], h = sec.rowHeight[r];
            // A row that only touches an edge counts as off screen: with the top at 100, a row
            // from 56 to 100 gets no cell.
            if (h <= 0 || y + h <= top || y >= bottom) continue;
            IndexPath ip{static_cast<int>(s), static_cast<int>(r)};
            // A row that keeps its cell is not asked for again, so changed data shows only after a
            // reload or once the row has scrolled away and back.
            if (cells_.visible.count(ip)) continue;
            auto cell = ds->cellForRow(*this, ip);
            if (!cell) cell = std::make_shared<TableViewCell>();
            cell->setFrame(Rect(0, y, w, h));
            cell->showsSeparator = separatorStyle == TableViewSeparatorStyle::SingleLine;
            if (separatorColor) cell->separatorColor = separatorColor;
            // Selection lives in selected_, not in the cell. Setting it both ways clears what a
            // reused cell carried over and restores a selected row that scrolls back.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            cells_.visible[ip] = cell;
            // A low index keeps cells behind the section views, which are added in front, yet
            // above the background view.
            std::size_t index = backgroundView_ && backgroundView_->superview() == this ? 1 : 0;
            insertSubview(cell, index);
            // Called last, so the delegate can override the frame, separator and selection set
            // above.
            if (del) del->willDisplayCell(*this, *cell, ip);
        }
    }
    placeSectionViews();
    tiling_ = false;
}

// Headers and footers sit at their measured positions and scroll with the rows. One that leaves
// the screen is detached but stays cached, so it returns without another call to the delegate.
void TableView::placeSectionViews() {
    Rect visibleRect = bounds();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        for (bool header : {true, false}) {
            double y = header ? sec.headerY : sec.footerY;
            double h = header ? sec.headerHeight : sec.footerHeight;
            bool onScreen = h > 0 && y + h > visibleRect.y() && y < visibleRect.maxY();
            auto key = std::make_pair(static_cast<int>(s), header);
            if (!onScreen) {
                auto it = sectionViews_.find(key);
                if (it != sectionViews_.end()) it->second->removeFromSuperview();
                continue;
            }
            auto v = sectionView(static_cast<int>(s), header);
            if (!v) continue;
            v->setFrame(Rect(0, y, visibleRect.width(), h));
            // Only a direct child label is resized, so a tagged label deeper inside a delegate's
            // view keeps its frame. At a width of 320 the text gets 290.
            if (auto label = dynamic_cast<Label*>(v->viewWithTag(1)); label && label->superview() == v.get())
                label->setFrame(Rect(15, 0, std::max(0.0, visibleRect.width() - 30), h));
            if (v->superview() != this) addSubview(v);
        }
    }
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (!loaded_) {
        reloadData();
        return;
    }
    double w = bounds().width();
    // computeGeometry stores the width in the content size, so this is true only after a width
    // change. Rows are measured again, while cells and selection stay.
    if (contentSize().width != w) {
        computeGeometry();
    }
    tile();
}

void TableView::contentOffsetDidChange() {
    // The bounds move with the offset, so following them makes the background appear to stand
    // still.
    if (backgroundView_) backgroundView_->setFrame(bounds());
    tile();
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRow(ip);
    if (r.height() <= 0 && ip.row != 0) return;
    double h = bounds().height();
    Point o = contentOffset();
    // For a 44 high row at 440 in a view 400 high, Top gives 440, Middle 262 and Bottom 84, before
    // clamping to the scroll limits.
    switch (position) {
        case TableViewScrollPosition::Top: o.y = r.y(); break;
        case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: o.y = r.maxY() - h; break;
        case TableViewScrollPosition::None:
            scrollRectToVisible(r, animated);
            return;
    }
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    o.y = std::clamp(o.y, lo.y, hi.y);
    setContentOffset(o, animated);
}

void TableView::selectRow(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
    // The loop runs over a copy because deselectRow erases from selected_. With no index path this
    // clears a single selection, but leaves a multiple one alone.
    if (!allowsMultipleSelection)
        for (auto s : std::vector<IndexPath>(selected_)) deselectRow(s, false);
    if (!ip) return;
    if (std::find(selected_.begin(), selected_.end(), *ip) == selected_.end()) selected_.push_back(*ip);
    if (auto cell = cellForRow(*ip)) cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(*ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto cell = cellForRow(ip)) {
        cell->setSelected(false, animated);
        cell->setHighlighted(false, animated);
    }
}

// The list is in order of selection, so this is the row selected first, not the topmost one.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return selected_.front();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return selected_; }

void TableView::tapRow(IndexPath ip) {
    if (!allowsSelection) return;
    auto keep = weak_from_this().lock();
    auto del = delegate_.lock();
    bool isSelected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    // In multiple mode a second tap switches the row off, and willSelectRow is not asked.
    if (allowsMultipleSelection && isSelected) {
        deselectRow(ip, false);
        if (del) del->didDeselectRow(*this, ip);
        return;
    }
    // The delegate may redirect the tap to another row or refuse it; a refusal leaves the old
    // selection untouched.
    std::optional<IndexPath> target = del ? del->willSelectRow(*this, ip) : std::optional<IndexPath>(ip);
    if (!target) return;
    if (!allowsMultipleSelection) {
        for (auto s : std::vector<IndexPath>(selected_)) {
            // A row tapped again stays selected and gets no didDeselectRow, but didSelectRow below
            // is still called for it.
            if (s == *target) continue;
            deselectRow(s, false);
            if (del) del->didDeselectRow(*this, s);
        }
    }
    if (std::find(selected_.begin(), selected_.end(), *target) == selected_.end()) selected_.push_back(*target);
    if (auto cell = cellForRow(*target)) cell->setSelected(true);
    if (del) del->didSelectRow(*this, *target);
}

void TableView::touchesBegan(const Touches& touches) {
    touchedRow_ = indexPathForRowAtPoint(touches.front().locationIn(this));
    if (touchedRow_ && allowsSelection)
        if (auto cell = cellForRow(*touchedRow_)) cell->setHighlighted(true);
}

// The row is selected only if the finger lifts over the row it first touched; sliding to another
// just removes the highlight.
void TableView::touchesEnded(const Touches& touches) {
    auto row = touchedRow_;
    touchedRow_.reset();
    if (!row) return;
    if (auto cell = cellForRow(*row)) cell->setHighlighted(false);
    if (indexPathForRowAtPoint(touches.front().locationIn(this)) == row) tapRow(*row);
}

void TableView::touchesCancelled(const Touches&) {
    if (touchedRow_)
        if (auto cell = cellForRow(*touchedRow_)) cell->setHighlighted(false);
    touchedRow_.reset();
}

}  // namespace platform
