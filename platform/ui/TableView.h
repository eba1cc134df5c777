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
#include "platform/ui/TableViewCell.h"

namespace platform {

class TableView;

// Where a table's rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // A cell for the row, usually from dequeueReusableCell; nothing gives an empty cell.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
};

// Told about a table's rows and asked for their sizes and section views.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Nothing: the table's own default.
    virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    // Answers the row to select instead, or nothing to select none.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewSeparatorStyle { None, SingleLine };

// A list of rows in sections. Cells come from the data source and are reused: only the
// rows on screen have cells; cells that scroll away wait in a pool by reuse identifier.
class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> ds);
    void setDelegate(std::weak_ptr<TableViewDelegate> d);
    TableViewDataSource* dataSource() const { return dataSource_.lock().get(); }
    TableViewDelegate* tableDelegate() const { return delegate_.lock().get(); }

    double rowHeight = 44;
    double sectionHeaderHeight = 22;  // grouped tables: 18
    double sectionFooterHeight = 22;
    TableViewSeparatorStyle separatorStyle = TableViewSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor;
    EdgeInsets separatorInset{0, 15, 0, 0};
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);

    // Cells: a factory per reuse identifier makes new ones when the pool is empty.
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    template <class T>
    void registerCell(const std::string& identifier) {
        registerCell(identifier, [identifier] { return std::make_shared<T>(TableViewCellStyle::Default, identifier); });
    }
    // A pooled cell (prepared for reuse), else a registered one; nothing when neither exists.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    void reloadData();
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    Rect rectForRow(IndexPath indexPath) const;
    Rect rectForHeader(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The cell of a row on screen; nothing for a row off screen.
    TableViewCell* cellForRow(IndexPath indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    void scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    void selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRow(IndexPath indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // A tap on a row, as the user makes it (used by touches and the test driver).
    void tapRow(IndexPath indexPath);

    void layoutSubviews() override;
    void touchesBegan(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        double headerY = 0, headerHeight = 0, footerHeight = 0;
        std::vector<double> rowY, rowHeight;
        double footerY = 0;
    };
    void computeGeometry();
    void tile();
    void placeSectionViews();
    std::shared_ptr<View> sectionView(int section, bool header);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::shared_ptr<View> headerView_, footerView_, backgroundView_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    CellReuse<TableViewCell> cells_;
    std::map<std::pair<int, bool>, std::shared_ptr<View>> sectionViews_;
    std::vector<Section> sections_;
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> touchedRow_;
    bool loaded_ = false;
    bool tiling_ = false;
};

}  // namespace platform
