/*
 * Declares a grid view, its cells, the flow layout's settings and the two interfaces through which
 * an app feeds and watches it. The data source supplies counts and views, and the delegate may
 * override the layout's measures per section or item and hears of taps. The grid holds both
 * weakly, so their owner must keep them alive. Cell factories are registered by identifier before
 * the data source dequeues with that identifier. Geometry is cached at each layout, and the query
 * methods answer from that cache, not from the data source.
 */
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CellReuse.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace platform {

// Named early because the interfaces below take the grid by reference and the cell makes it a
// friend.
class CollectionView;

// A cell of a grid: a content view, background views for the normal and selected looks.
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(const Rect& frame = {});
    View& contentView() const { return *contentView_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);
    bool isSelected() const { return selected_; }
    // An override should call this one too, since it stores the state and shows or hides the
    // selected background.
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    // Runs when a cell leaves the pool, not when it enters, just before the data source fills it
    // again.
    virtual void prepareForReuse();
    void layoutSubviews() override;

private:
    friend class CollectionView;
    void updateBackground();
    // Written by the grid when a factory makes the cell; it names the pool the cell returns to.
    std::string reuseIdentifier_;
    // The content view is made in the constructor and is there for the cell's whole life. The two
    // backgrounds may be null.
    std::shared_ptr<View> contentView_, backgroundView_, selectedBackgroundView_;
    bool selected_ = false, highlighted_ = false;
};

// Headers and footers of sections.
class CollectionReusableView : public View {
public:
    using View::View;
    // Holds the kind and the identifier joined, such as "header/title", not the bare identifier
    // used to register.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

// Counts are asked for at each layout, views only as they come into sight. The counts must match
// the data until the next reloadData, as cells are requested from the cached ones.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    // A cell for the item from dequeueReusableCell; nothing gives an empty cell.
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath indexPath) = 0;
    // kind: "header" or "footer".
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&, const std::string& /*kind*/,
                                                                                IndexPath) {
        return nullptr;
    }
};

// The flow layout's questions and the grid's events.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Asked for each item of a section at every layout, on screen or not, so the answer should be
    // cheap. Nothing means the layout's itemSize.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<double> minimumLineSpacingForSection(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView&, int) { return std::nullopt; }
    // When scrolling vertically only the height counts, horizontally only the width; the other
    // side spans the view.
    virtual std::optional<Size> referenceSizeForHeader(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForFooter(CollectionView&, int) { return std::nullopt; }
    // Taps go through this and the two calls below it; selectItem and deselectItem skip them.
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
};

// Lays items in lines: across the view for vertical scrolling (down the view for
// horizontal), lines spread to fill the width and the last short line keeping the spacing
// of the lines above.
struct CollectionViewFlowLayout {
    enum class Direction { Vertical, Horizontal };
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    // A lower bound: full lines widen their gaps to fill the room, so 10 may become 17.5.
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize, footerReferenceSize;
    Direction scrollDirection = Direction::Vertical;
};

// A grid of items in sections, laid out by a flow layout, with reused cells.
class CollectionView : public ScrollView {
public:
    explicit CollectionView(const Rect& frame = {}, CollectionViewFlowLayout layout = {});
    ~CollectionView() override;

    // Changes through this reference show up at the next layout computation, while setLayout
    // reloads a loaded grid at once.
    CollectionViewFlowLayout& layout() { return layout_; }
    void setLayout(const CollectionViewFlowLayout& l);
    void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    // A bare pointer that does not keep the source alive; null once the source is gone.
    CollectionViewDataSource* dataSource() const { return dataSource_.lock().get(); }

    void registerCell(const std::string& identifier, std::function<std::shared_ptr<CollectionViewCell>()> factory);
    template <class T>
    void registerCell(const std::string& identifier) {
        // T needs a constructor without arguments. The frame does not matter, as the grid sets it
        // before showing the cell.
        registerCell(identifier, [] { return std::make_shared<T>(); });
    }
    void registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                   std::function<std::shared_ptr<CollectionReusableView>()> factory);
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                            const std::string& identifier, IndexPath);

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    // May be set directly: the next layout pass puts it behind the cells and scrolling keeps it in
    // place.
    std::shared_ptr<View> backgroundView;

    void reloadData();
    int numberOfSections() const { return static_cast<int>(frames_.size()); }
    int numberOfItems(int section) const;
    Rect frameForItem(IndexPath ip) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    CollectionViewCell* cellForItem(IndexPath ip) const;
    std::vector<CollectionViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    void scrollToItem(IndexPath ip, bool animated);

    void selectItem(IndexPath ip, bool animated);
    void deselectItem(IndexPath ip, bool animated);
    const std::vector<IndexPath>& indexPathsForSelectedItems() const { return selected_; }
    // Can also be called from code to act as a tap, with the delegate's consent and notices.
    void tapItem(IndexPath ip);

    void layoutSubviews() override;
    void touchesBegan(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

protected:
    void contentOffsetDidChange() override;

private:
    void computeLayout();
    void tile();

    CollectionViewFlowLayout layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, std::function<std::shared_ptr<CollectionViewCell>()>> factories_;
    std::map<std::string, std::function<std::shared_ptr<CollectionReusableView>()>> supplementaryFactories_;
    CellReuse<CollectionViewCell> cells_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> supplementaryPool_;
    // Keyed by section and by true for the header, false for the footer, so a section has at most
    // one of each.
    std::map<std::pair<int, bool>, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
    // By section, then row, in content coordinates; computeLayout replaces it as a whole.
    std::vector<std::vector<Rect>> frames_;
    // Header first, footer second. Has one entry per section like frames_, and tile indexes both
    // with the same number.
    std::vector<std::pair<Rect, Rect>> sectionHeadersFooters_;
    // Paths in the order they were selected, including items without a cell on screen. Emptied by
    // reloadData.
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool loaded_ = false;
    bool tiling_ = false;
    // The size across the lines at the last layout, a height when scrolling horizontally. -1
    // matches no real view, so it stands for no layout yet.
    double laidOutWidth_ = -1;
};

}  // namespace platform
