/*
 * Builds a scrolling grid that keeps views just for the items in sight. computeLayout asks the
 * data source and delegate for counts and sizes and turns them into rectangles in content
 * coordinates; tile compares those with the current bounds, sends views that left to the reuse
 * pools and asks the data source for the missing ones. A new data source or delegate merely clears
 * loaded_, and the next layout pass runs reloadData, which must come before tile does anything.
 * Selection is kept as index paths apart from the cells, so it outlives a cell's trip through the
 * pool. Touches highlight a cell and end in tapItem, which is where the delegate hears of
 * selection changes.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

// --- cells

CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame), contentView_(std::make_shared<View>(Rect(Point{}, frame.size))) {
    contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(contentView_);
}

// Index 0 puts the view under the content view, and under a selected background that is already
// showing. Null just takes the old one away.
void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// The old view is detached here because updateBackground knows only the current one. The new one
// joins the cell at once if the cell is selected or highlighted, otherwise it waits outside the
// view tree.
void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    updateBackground();
}

// The selected background is a subview only while the cell is selected or highlighted. Testing its
// superview makes repeated calls harmless: going from highlighted to selected neither inserts it
// twice nor takes it out in between.
void CollectionViewCell::updateBackground() {
    if (!selectedBackgroundView_) return;
    bool show = selected_ || highlighted_;
    if (show && selectedBackgroundView_->superview() != this) {
        // With a plain background at index 0 the selected one goes to 1, above it and still below
        // the content view.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
        selectedBackgroundView_->setFrame(bounds());
    } else if (!show && selectedBackgroundView_->superview() == this) {
        selectedBackgroundView_->removeFromSuperview();
    }
}

void CollectionViewCell::setSelected(bool s) {
    selected_ = s;
    updateBackground();
}

void CollectionViewCell::setHighlighted(bool h) {
    highlighted_ = h;
    updateBackground();
}

// Goes through the virtual setters, not the fields, so a subclass that draws its own selected or
// highlighted look is reset as well.
void CollectionViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
    Rect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    // A selected background outside the tree is skipped, since updateBackground gives it the
    // current bounds when it goes in.
    if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) selectedBackgroundView_->setFrame(b);
}

// --- collection view

CollectionView::CollectionView(const Rect& frame, CollectionViewFlowLayout layout) : ScrollView(frame), layout_(layout) {
    if (layout_.scrollDirection == CollectionViewFlowLayout::Direction::Vertical)
        alwaysBounceVertical = true;
    else
        alwaysBounceHorizontal = true;
    setBackgroundColor(Color::blackColor());
}

CollectionView::~CollectionView() = default;

// Before the first load it is enough to store the layout, as the coming reload reads it.
// Afterwards the reload also empties the selection.
void CollectionView::setLayout(const CollectionViewFlowLayout& l) {
    layout_ = l;
    if (loaded_) reloadData();
}

// Nothing is asked of the new source here. With loaded_ cleared, tile does nothing, so the old
// cells stay put until layoutSubviews reloads.
void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
    dataSource_ = std::move(ds);
    loaded_ = false;
    setNeedsLayout();
}

// One object is stored twice: delegate_ answers the grid's questions with its full type, and
// delegate gets the same object as a plain scroll view delegate. Both must change together.
void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    delegate = d;
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::registerCell(const std::string& id, std::function<std::shared_ptr<CollectionViewCell>()> f) {
    factories_[id] = std::move(f);
}

// Kind and identifier form one key, so a header and a footer registered under the same identifier
// keep separate factories and pools.
void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& id,
                                               std::function<std::shared_ptr<CollectionReusableView>()> f) {
    supplementaryFactories_[kind + "/" + id] = std::move(f);
}

// A pooled cell comes first, already reset by prepareForReuse, and the factory runs only when the
// pool is empty. The identifier stamped on a new cell is what recycle later uses to find its pool.
// An identifier without a factory gives null.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& id, IndexPath) {
    if (auto cell = cells_.take(id)) return cell;
    auto it = factories_.find(id);
    if (it == factories_.end() || !it->second) return nullptr;
    auto cell = it->second();
    if (cell) cell->reuseIdentifier_ = id;
    return cell;
}

// Unlike a cell, a pooled view gets no reset call and comes back with its old content, so the data
// source must fill it again. The combined key is stored as its identifier, which leads it back to
// this same pool.
std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& id, IndexPath) {
    std::string key = kind + "/" + id;
    auto& pool = supplementaryPool_[key];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        return v;
    }
    auto it = supplementaryFactories_.find(key);
    if (it == supplementaryFactories_.end() || !it->second) return nullptr;
    auto v = it->second();
    if (v) v->reuseIdentifier_ = key;
    return v;
}

// Counts come from the last computeLayout, not from the data source, so they agree with the frames
// until the next reload.
int CollectionView::numberOfItems(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(frames_[static_cast<std::size_t>(section)].size());
}

namespace {

// A flow layout's directions: "across" is the line direction, "along" the scrolling one.
struct FlowAxes {
    bool vertical = true;
    double across(Size s) const { return vertical ? s.width : s.height; }
    double along(Size s) const { return vertical ? s.height : s.width; }
    // Swaps both position and size for horizontal scrolling: rect(10, 100, 50, 30) is Rect(10,
    // 100, 50, 30) when vertical and Rect(100, 10, 30, 50) when not.
    Rect rect(double a, double b, double sa, double sb) const { return vertical ? Rect(a, b, sa, sb) : Rect(b, a, sb, sa); }
};

// Packs one section's items into lines starting at `pos` (along) and `lead` (across); the
// items of a full line spread over its room, those of the last line keep the spacing of the
// lines before it. Answers where the last line ends.
double packFlowLines(const FlowAxes& ax, const std::vector<Size>& sizes, double lead, double available,
                     double itemSpacing, double lineSpacing, double pos, std::vector<Rect>& frames) {
    std::size_t i = 0;
    std::optional<double> lastSpacing;
    bool firstLine = true;
    while (i < sizes.size()) {
        std::size_t start = i;
        // The first item of a line is taken without checking the room. An item wider than the view
        // therefore gets a line of its own, and the loop moves on in every round.
        double used = ax.across(sizes[i]);
        ++i;
        // The tiny allowance keeps an item that fits exactly from being pushed down by
        // floating-point rounding. With 320 across, items of 50 and a spacing of 10, five items
        // use 290 and a sixth would need 350, so the line closes at five.
        while (i < sizes.size() && used + itemSpacing + ax.across(sizes[i]) <= available + 1e-9) {
            used += itemSpacing + ax.across(sizes[i]);
            ++i;
        }
        std::size_t n = i - start;
        double lineHeight = 0;
        double itemsWidth = 0;
        for (std::size_t k = start; k < i; ++k) {
            lineHeight = std::max(lineHeight, ax.along(sizes[k]));
            itemsWidth += ax.across(sizes[k]);
        }
        bool last = i >= sizes.size();
        double spacing = itemSpacing;
        if (n > 1) {
            // Shares the free room among the gaps: five items of 50 in 320 leave 70 for four gaps,
            // 17.5 each. A single item has no gap and skips this, which also avoids dividing by
            // zero.
            double spread = (available - itemsWidth) / static_cast<double>(n - 1);
            if (!last)
                spacing = spread;
            else
                spacing = lastSpacing ? std::min(*lastSpacing, spread) : itemSpacing;
            if (!last) lastSpacing = spacing;
        }
        // Line spacing goes between lines only, so a section without items returns pos unchanged.
        if (!firstLine) pos += lineSpacing;
        firstLine = false;
        double a = lead;
        for (std::size_t k = start; k < i; ++k) {
            double sa = ax.across(sizes[k]), sb = ax.along(sizes[k]);
            // Shorter items are centred in their line: one of 30 in a line of 50 starts 10 in.
            frames[k] = ax.rect(a, pos + (lineHeight - sb) / 2, sa, sb);
            a += sa + spacing;
        }
        pos += lineHeight;
    }
    return pos;
}

}  // namespace

// Walks the sections with one running position: header, leading inset, lines, trailing inset,
// footer. It rebuilds the frames and content size but touches no cells, so tile has to follow to
// move them.
void CollectionView::computeLayout() {
    auto ds = dataSource_.lock();
    auto del = delegate_.lock();
    const FlowAxes ax{layout_.scrollDirection == CollectionViewFlowLayout::Direction::Vertical};
    const bool vertical = ax.vertical;
    Size viewSize = bounds().size;
    frames_.clear();
    sectionHeadersFooters_.clear();
    // Without a data source there are no sections, which is why the loop below can use ds
    // unchecked. Negative counts become zero.
    int sections = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    double pos = 0;
    double width = ax.across(viewSize);
    for (int s = 0; s < sections; ++s) {
        // An empty answer from the delegate falls back to the layout's value, here and for the
        // other measures below.
        EdgeInsets in = del ? del->insetForSection(*this, s).value_or(layout_.sectionInset) : layout_.sectionInset;
        double lineSpacing = del ? del->minimumLineSpacingForSection(*this, s).value_or(layout_.minimumLineSpacing)
                                 : layout_.minimumLineSpacing;
        double itemSpacing = del ? del->minimumInteritemSpacingForSection(*this, s).value_or(layout_.minimumInteritemSpacing)
                                 : layout_.minimumInteritemSpacing;
        Size headerSize = del ? del->referenceSizeForHeader(*this, s).value_or(layout_.headerReferenceSize)
                              : layout_.headerReferenceSize;
        Size footerSize = del ? del->referenceSizeForFooter(*this, s).value_or(layout_.footerReferenceSize)
                              : layout_.footerReferenceSize;
        double inLead = vertical ? in.left : in.top, inTrail = vertical ? in.right : in.bottom;
        double inStart = vertical ? in.top : in.left, inEnd = vertical ? in.bottom : in.right;
        // Headers and footers span the whole view across and ignore the section's insets. Just the
        // along part of their size is used; at zero, tile creates no view for them.
        Rect header = ax.rect(0, pos, width, ax.along(headerSize));
        pos += ax.along(headerSize) + inStart;
        int count = std::max(0, ds->numberOfItems(*this, s));
        std::vector<Size> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back(del ? del->sizeForItem(*this, {s, i}).value_or(layout_.itemSize) : layout_.itemSize);
        std::vector<Rect> frames(static_cast<std::size_t>(count));
        pos = packFlowLines(ax, sizes, inLead, width - inLead - inTrail, itemSpacing, lineSpacing, pos, frames);
        pos += inEnd;
        Rect footer = ax.rect(0, pos, width, ax.along(footerSize));
        pos += ax.along(footerSize);
        frames_.push_back(std::move(frames));
        sectionHeadersFooters_.push_back({header, footer});
    }
    // Across the lines the content is as large as the view, along them it ends after the last
    // footer.
    setContentSize(vertical ? Size{viewSize.width, pos} : Size{pos, viewSize.height});
    laidOutWidth_ = ax.across(viewSize);
}

void CollectionView::reloadData() {
    // Holds a reference to the grid while the data source and delegate run, as their code might
    // drop the last one elsewhere.
    auto keep = weak_from_this().lock();
    // Set first, because tile at the end refuses to run without it.
    loaded_ = true;
    cells_.recycleAll();
    for (auto& [k, v] : visibleSupplementary_) {
        v->removeFromSuperview();
        supplementaryPool_[v->reuseIdentifier()].push_back(v);
    }
    visibleSupplementary_.clear();
    selected_.clear();
    computeLayout();
    // Fewer items can leave the offset past the new end: at 900 with a new maximum of 400 it moves
    // to 400. During a drag the offset is left to the finger.
    if (!isDragging()) {
        Point lo = minimumContentOffset(), hi = maximumContentOffset(), o = contentOffset();
        Point c{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
        if (c != o) setBounds(Rect(c, bounds().size));
    }
    tile();
}

// An unknown path gives an empty rectangle, which tile counts as off screen, so cells of items
// that no longer exist are recycled.
Rect CollectionView::frameForItem(IndexPath ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections()) return {};
    const auto& f = frames_[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= static_cast<int>(f.size())) return {};
    return f[static_cast<std::size_t>(ip.row)];
}

// The point is in content coordinates. Gaps, insets, headers and footers belong to no item and
// give nothing.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (std::size_t s = 0; s < frames_.size(); ++s)
        for (std::size_t i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].contains(p)) return IndexPath{static_cast<int>(s), static_cast<int>(i)};
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const { return cells_.indexOf(cell); }
CollectionViewCell* CollectionView::cellForItem(IndexPath ip) const { return cells_.find(ip); }
std::vector<CollectionViewCell*> CollectionView::visibleCells() const { return cells_.cells(); }
std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const { return cells_.indexPaths(); }

void CollectionView::tile() {
    if (!loaded_ || tiling_) return;
    // Adding views or calling the data source may lead back here through layout or scrolling. The
    // flag turns such nested calls away while the maps are being walked.
    tiling_ = true;
    auto ds = dataSource_.lock();
    auto del = delegate_.lock();
    Rect visibleRect = bounds();
    auto onScreen = [&](const Rect& r) { return r.width() > 0 && r.height() > 0 && !r.intersection(visibleRect).isEmpty(); };
    // Cells that left are recycled before new ones are requested, so a row scrolling out can
    // supply the row scrolling in within the same pass.
    for (auto it = cells_.visible.begin(); it != cells_.visible.end();) {
        Rect r = frameForItem(it->first);
        if (!onScreen(r)) {
            cells_.recycle(it->second);
            it = cells_.visible.erase(it);
        } else {
            it->second->setFrame(r);
            ++it;
        }
    }
    for (std::size_t s = 0; s < frames_.size() && ds; ++s) {
        for (std::size_t i = 0; i < frames_[s].size(); ++i) {
            IndexPath ip{static_cast<int>(s), static_cast<int>(i)};
            if (!onScreen(frames_[s][i]) || cells_.visible.count(ip)) continue;
            auto cell = ds->cellForItem(*this, ip);
            if (!cell) cell = std::make_shared<CollectionViewCell>();
            cell->setFrame(frames_[s][i]);
            // A fresh or reused cell takes its look from selected_, so a selected item that
            // scrolled away comes back selected.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            cells_.visible[ip] = cell;
            addSubview(cell);
            // Told last, when the cell has its frame, selection and place in the grid.
            if (del) del->willDisplayCell(*this, *cell, ip);
        }
        for (bool header : {true, false}) {
            Rect r = header ? sectionHeadersFooters_[s].first : sectionHeadersFooters_[s].second;
            auto key = std::make_pair(static_cast<int>(s), header);
            auto it = visibleSupplementary_.find(key);
            if (!onScreen(r)) {
                if (it != visibleSupplementary_.end()) {
                    it->second->removeFromSuperview();
                    supplementaryPool_[it->second->reuseIdentifier()].push_back(it->second);
                    visibleSupplementary_.erase(it);
                }
                continue;
            }
            if (it != visibleSupplementary_.end()) {
                it->second->setFrame(r);
                continue;
            }
            // With no view returned nothing is stored, so the question comes again at the next
            // pass while the area is in sight.
            auto v = ds->viewForSupplementaryElement(*this, header ? "header" : "footer", {static_cast<int>(s), 0});
            if (!v) continue;
            v->setFrame(r);
            visibleSupplementary_[key] = v;
            addSubview(v);
        }
    }
    tiling_ = false;
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (backgroundView) {
        if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
        // The bounds' origin is the scroll offset, so following the bounds keeps the background
        // still on screen.
        backgroundView->setFrame(bounds());
    }
    if (!loaded_) {
        reloadData();
        return;
    }
    bool vertical = layout_.scrollDirection == CollectionViewFlowLayout::Direction::Vertical;
    double w = vertical ? bounds().width() : bounds().height();
    // Only a change across the lines alters how items wrap. A change along them just shows more or
    // fewer items, which tile handles with the existing frames.
    if (w != laidOutWidth_) computeLayout();
    tile();
}

void CollectionView::contentOffsetDidChange() {
    if (backgroundView) backgroundView->setFrame(bounds());
    tile();
}

void CollectionView::scrollToItem(IndexPath ip, bool animated) { scrollRectToVisible(frameForItem(ip), animated); }

// Selection by code: the delegate is neither asked nor told, and allowsSelection is not consulted.
// The loop runs over a copy because deselectItem erases from selected_.
void CollectionView::selectItem(IndexPath ip, bool) {
    if (!allowsMultipleSelection)
        for (auto s : std::vector<IndexPath>(selected_)) deselectItem(s, false);
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    if (auto c = cellForItem(ip)) c->setSelected(true);
}

void CollectionView::deselectItem(IndexPath ip, bool) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto c = cellForItem(ip)) c->setSelected(false);
}

// The path of a user's tap, with the delegate involved. In multiple mode a tap on a selected item
// deselects it. In single mode it stays selected and didSelectItem is sent again.
void CollectionView::tapItem(IndexPath ip) {
    if (!allowsSelection) return;
    auto keep = weak_from_this().lock();
    auto del = delegate_.lock();
    bool isSelected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    if (allowsMultipleSelection && isSelected) {
        deselectItem(ip, false);
        if (del) del->didDeselectItem(*this, ip);
        return;
    }
    // Asked before anything changes, so a refusal leaves the earlier selection as it was.
    if (del && !del->shouldSelectItem(*this, ip)) return;
    if (!allowsMultipleSelection) {
        for (auto s : std::vector<IndexPath>(selected_)) {
            if (s == ip) continue;
            deselectItem(s, false);
            if (del) del->didDeselectItem(*this, s);
        }
    }
    if (!isSelected) selected_.push_back(ip);
    if (auto c = cellForItem(ip)) c->setSelected(true);
    if (del) del->didSelectItem(*this, ip);
}

void CollectionView::touchesBegan(const Touches& t) {
    touched_ = indexPathForItemAtPoint(t.front().locationIn(this));
    if (touched_ && allowsSelection)
        if (auto c = cellForItem(*touched_)) c->setHighlighted(true);
}

// The touch counts as a tap only if it lifts over the item where it began: pressing item 3 and
// lifting over item 4 just ends the highlight. touched_ is cleared before tapItem runs delegate
// code.
void CollectionView::touchesEnded(const Touches& t) {
    auto ip = touched_;
    touched_.reset();
    if (!ip) return;
    if (auto c = cellForItem(*ip)) c->setHighlighted(false);
    if (indexPathForItemAtPoint(t.front().locationIn(this)) == ip) tapItem(*ip);
}

void CollectionView::touchesCancelled(const Touches&) {
    if (touched_)
        if (auto c = cellForItem(*touched_)) c->setHighlighted(false);
    touched_.reset();
}

}  // namespace platform
