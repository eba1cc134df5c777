#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/Bundle.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "support/DragPath.h"

using namespace platform;

namespace {

class ListRows : public TableViewDataSource, public TableViewDelegate {
public:
    int rows = 100;
    int made = 0;
    std::vector<IndexPath> selected;
    int numberOfRows(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
            ++made;
        }
        cell->textLabel().setText("Row " + std::to_string(ip.row));
        return cell;
    }
    std::optional<double> heightForRow(TableView&, IndexPath ip) override {
        return ip.row == 0 ? std::optional<double>(88) : std::nullopt;
    }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
};

class ListGrid : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int items = 7;
    int numberOfItems(CollectionView&, int) override { return items; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& c, IndexPath ip) override {
        return c.dequeueReusableCell("cell", ip);
    }
};

}  // namespace

using ListTest = UIFixture;

TEST_F(ListTest, TableMakesCellsForTheVisibleRowsAndReusesThem) {
    showWindow();
    auto table = std::make_shared<TableView>(Rect(0, 0, 375, 440));
    auto rows = std::make_shared<ListRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    TestDriver::settle();
    // 88 + 44 * 99 points of content; 440 points show row 0 and rows 1 to 8.
    EXPECT_EQ(table->contentSize().height, 88 + 44 * 99);
    EXPECT_EQ(table->visibleCells().size(), 9u);
    EXPECT_EQ(rows->made, 9);
    EXPECT_EQ(table->rectForRow({0, 5}), Rect(0, 88 + 44 * 4, 375, 44));
    table->setContentOffset({0, 2000});
    // Scrolled far down: cells came from the pool, few new ones were made.
    EXPECT_LE(rows->made, 11);
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front().row, (2000 - 88) / 44 + 1);
    EXPECT_EQ(TestDriver::text(*table->cellForRow(visible.front())), "Row " + std::to_string(visible.front().row));
    EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
    // A tap on a row selects it and tells the delegate.
    ASSERT_TRUE(TestDriver::tapText("Row 50"));
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], (IndexPath{0, 50}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 50}));
    // Reloading with fewer rows clamps the offset.
    rows->rows = 3;
    table->reloadData();
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(table->visibleCells().size(), 3u);
}

TEST_F(ListTest, ScrollingByDragMovesTheContentAndPagingSnaps) {
    showWindow();
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 375, 300));
    pages->setContentSize({375 * 4, 300});
    pages->pagingEnabled = true;
    window->addSubview(pages);
    struct Ends : ScrollViewDelegate {
        int decelerations = 0;
        void scrollViewDidEndDecelerating(ScrollView&) override { ++decelerations; }
    };
    auto ends = std::make_shared<Ends>();
    pages->delegate = ends;
    // A slow drag of 250 points: let go past half a page, it snaps to the next page in 0.3 s.
    TestDriver::drag({300, 150}, {50, 150}, 20, 2.0);
    EXPECT_EQ(pages->contentOffset().x, 250);
    advance(0.3);
    EXPECT_EQ(pages->contentOffset().x, 375);
    EXPECT_EQ(ends->decelerations, 1);
    // A short, slow drag snaps back.
    TestDriver::drag({300, 150}, {250, 150}, 20, 2.0);
    advance(0.3);
    EXPECT_EQ(pages->contentOffset().x, 375);
    // A quick flick moves one page even when short.
    TestDriver::drag({300, 150}, {240, 150}, 3, 0.03);
    advance(0.3);
    EXPECT_EQ(pages->contentOffset().x, 750);
    // A button inside the scrolled content does not fire when the finger drags.
    auto button = std::make_shared<Control>(Rect(800, 0, 300, 300));
    int taps = 0;
    button->addAction(TouchUpInside, [&](Control&) { ++taps; });
    pages->addSubview(button);
    TestDriver::drag({300, 150}, {200, 150}, 10, 1.0);
    EXPECT_EQ(taps, 0);
    advance(0.3);
    TestDriver::tap(*button);
    EXPECT_EQ(taps, 1);
}

TEST_F(ListTest, NestedScrollViewsShareDragsByTheirFirstDirection) {
    // Two pages side by side; on the first a vertical list, and in the list's top a sideways
    // strip (a banner). Each case starts afresh from the first page, the list at its top.
    struct Case {
        const char* name;
        std::vector<Point> path;  // the finger's way, in screen points
        double pagesX, listY, stripX;
    };
    const Case cases[] = {
        {"sideways over the list turns the page", {{300, 400}, {60, 410}}, 375, 0, 0},
        {"up over the list scrolls the list", {{180, 500}, {180, 300}}, 0, 200, 0},
        // Decided at 10 points: mostly down, then sideways, stays with the list (at its top,
        // rubber-banding back).
        {"down then sideways stays with the list", {{180, 300}, {182, 312}, {60, 340}}, 0, 0, 0},
        {"sideways then up stays with the pages", {{300, 400}, {288, 398}, {60, 200}}, 375, 0, 0},
        {"sideways over the strip turns the strip", {{300, 80}, {60, 80}}, 0, 0, 375},
        {"up over the strip scrolls the list", {{180, 140}, {180, 40}}, 0, 100, 0},
    };
    showWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pages = std::make_shared<ScrollView>(Rect(0, 0, 375, 600));
        pages->pagingEnabled = true;
        pages->setContentSize({750, 600});
        auto list = std::make_shared<ScrollView>(Rect(0, 0, 375, 600));
        list->alwaysBounceVertical = true;
        list->setContentSize({375, 2000});
        pages->addSubview(list);
        auto strip = std::make_shared<ScrollView>(Rect(0, 0, 375, 160));
        strip->pagingEnabled = true;
        strip->setContentSize({375 * 3, 160});
        list->addSubview(strip);
        window->addSubview(pages);
        // Slow legs, so that what is let go stays where it is (paging snaps to the nearest).
        testing_support::dragThrough(c.path, 20, 2.0);
        advance(1);
        EXPECT_DOUBLE_EQ(pages->contentOffset().x, c.pagesX);
        EXPECT_DOUBLE_EQ(list->contentOffset().y, c.listY);
        EXPECT_DOUBLE_EQ(strip->contentOffset().x, c.stripX);
        EXPECT_DOUBLE_EQ(pages->contentOffset().y, 0);
        EXPECT_DOUBLE_EQ(list->contentOffset().x, 0);
        pages->removeFromSuperview();
    }
    // A list in pages that cannot scroll (editing) keeps its sideways drags: nothing moves.
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 375, 600));
    pages->setContentSize({750, 600});
    pages->setScrollEnabled(false);
    auto list = std::make_shared<ScrollView>(Rect(0, 0, 375, 600));
    list->setContentSize({375, 2000});
    pages->addSubview(list);
    window->addSubview(pages);
    testing_support::dragThrough({{300, 400}, {60, 410}}, 20, 2.0);
    advance(1);
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, 0);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 0);
}

TEST_F(ListTest, PullToRefreshAndLoadMore) {
    showWindow();
    auto table = std::make_shared<TableView>(Rect(0, 0, 375, 400));
    auto rows = std::make_shared<ListRows>();
    rows->rows = 20;
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    int refreshes = 0, loads = 0;
    auto header = std::make_shared<RefreshHeader>([&] { ++refreshes; });
    table->setRefreshHeader(header);
    auto footer = std::make_shared<LoadMoreFooter>([&] { ++loads; });
    table->setLoadMoreFooter(footer);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::pullToRefresh(*table));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(header->stateLabel().text(), Localization::string("ui_refresh_loading"));
    advance(0.3);
    EXPECT_EQ(table->contentOffset().y, -RefreshHeader::Height);
    header->endRefreshing();
    advance(0.3);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(header->lastUpdatedTime());
    // Scrolled to the end, the footer loads by itself, once.
    table->setContentOffset({0, table->maximumContentOffset().y});
    EXPECT_EQ(loads, 1);
    table->setContentOffset({0, table->maximumContentOffset().y - 1});
    EXPECT_EQ(loads, 1);
    footer->endLoadingWithNoMoreData();
    table->setContentOffset({0, 0});
    table->setContentOffset({0, table->maximumContentOffset().y});
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(footer->state(), LoadMoreFooter::State::NoMoreData);
}

TEST_F(ListTest, FlowLayoutSpreadsFullLinesAndKeepsTheSpacingOnTheLast) {
    CollectionViewFlowLayout layout;
    layout.itemSize = {100, 50};
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 5;
    layout.sectionInset = {10, 10, 10, 10};
    auto grid = std::make_shared<CollectionView>(Rect(0, 0, 375, 600), layout);
    auto source = std::make_shared<ListGrid>();
    grid->registerCell<CollectionViewCell>("cell");
    grid->setDataSource(source);
    grid->setDelegate(source);
    grid->layoutIfNeeded();
    // 355 points of line: three items of 100 with 27.5 between them.
    EXPECT_EQ(grid->frameForItem({0, 0}), Rect(10, 10, 100, 50));
    EXPECT_EQ(grid->frameForItem({0, 1}), Rect(137.5, 10, 100, 50));
    EXPECT_EQ(grid->frameForItem({0, 2}), Rect(265, 10, 100, 50));
    EXPECT_EQ(grid->frameForItem({0, 3}), Rect(10, 65, 100, 50));
    EXPECT_EQ(grid->frameForItem({0, 6}), Rect(10, 120, 100, 50));
    EXPECT_EQ(grid->contentSize().height, 10 + 50 * 3 + 5 * 2 + 10);
    EXPECT_EQ(grid->visibleCells().size(), 7u);
    grid->tapItem({0, 4});
    EXPECT_EQ(grid->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));
    EXPECT_TRUE(grid->cellForItem({0, 4})->isSelected());
}

// A value row: the title keeps its font and the room its text needs; the value takes what is
// left and gives way (shrinks, as the camera settings' labels do, or truncates).
TEST_F(ListTest, AValueRowsTitleKeepsItsFontAndTheValueGivesWay) {
    struct Case {
        const char* name;
        const char* title;
        const char* value;
        bool valueShrinks;
    };
    const Case cases[] = {
        {"both fit", "Resolution", "1920x1080 30P", false},
        {"a long value", "Collision sensitivity", "Medium sensitivity", true},
        {"a long title and value", "Collision sensitivity of the camera", "Medium sensitivity", true},
        {"no value", "Collision sensitivity", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "value");
        cell->textLabel().setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel().setText(c.title);
        cell->detailTextLabel()->setText(c.value);
        cell->setFrame(Rect(0, 0, 375, 44));
        cell->layoutIfNeeded();
        const Label& title = cell->textLabel();
        const Label& value = *cell->detailTextLabel();
        const double titleNeeds = title.sizeThatFits({0, 0}).width;
        EXPECT_DOUBLE_EQ(title.drawnFontSize(), title.font().pointSize);
        EXPECT_GE(title.frame().width(), std::min(titleNeeds, cell->contentView().bounds().width() - 30));
        EXPECT_LE(title.frame().maxX(), value.frame().minX()) << "the two do not overlap";
        EXPECT_LE(value.frame().maxX(), cell->contentView().bounds().width());
        if (*c.value) {
            EXPECT_EQ(value.drawnFontSize() < value.font().pointSize, c.valueShrinks);
        }
    }
}
