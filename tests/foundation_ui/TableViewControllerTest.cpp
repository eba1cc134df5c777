/*
 * Runs one set of typed tests against a table screen and a grid screen, then tests the table
 * screen's keyboard helpers with a small form. Each typed test starts with a fresh screen pushed
 * on tab 1. Nothing answers a request by itself: a test either calls endRefresh() or
 * endLoadMore(), or moves the virtual clock past the screen's limit with advance(). The outcome is
 * read from the header or footer, from the request counter and from the toasts in the main window.
 */
#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "foundation/screens/CollectionViewController.h"
#include "foundation/screens/TableViewController.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"

using platform::TestDriver;

namespace {

// Subclasses as the app's lists use them: they start a request on a pull and never answer
// unless the test says so.
class Table : public TableViewController {
public:
    void refreshAction() override {
        TableViewController::refreshAction();
        ++requests;
    }
    // Adds to the same counter as refreshAction(), so a test that both pulls and loads more sees
    // the sum.
    void loadMoreAction() override {
        TableViewController::loadMoreAction();
        ++requests;
    }
    int requests = 0;
};

class Grid : public CollectionViewController {
public:
    void refreshAction() override {
        CollectionViewController::refreshAction();
        ++requests;
    }
    void loadMoreAction() override {
        CollectionViewController::loadMoreAction();
        ++requests;
    }
    int requests = 0;
};

// These overloads let the typed tests treat both screens' lists as a ScrollView. The pointer is
// not checked, so the list must already exist.
platform::ScrollView& listOf(Table& t) { return *t.tableView(); }
platform::ScrollView& listOf(Grid& g) { return *g.collectionView(); }

// The base class depends on the template parameter, so the typed tests must reach its members
// through this->.
template <class Screen>
class ListScreensTest : public ScreensFixture {
protected:
    // The base goes first because it makes the main window that the tabs are installed in. Tab 1
    // is selected before the push so that the screen is on show.
    void SetUp() override {
        ScreensFixture::SetUp();
        installTabs();
        select(1);
        screen = std::make_shared<Screen>();
        push(1, screen);
    }
    // Null while no header is installed. Disabling the header removes it, so a pointer kept from
    // before then must not be used.
    platform::RefreshHeader* header() { return listOf(*screen).refreshHeader().get(); }
    platform::LoadMoreFooter* footer() { return listOf(*screen).loadMoreFooter().get(); }
    // One limit serves both kinds of request: the load-more tests measure against it too.
    double timeout() const { return Screen::kRefreshTimeout; }
    std::shared_ptr<Screen> screen;
};

using ListScreens = ::testing::Types<Table, Grid>;
TYPED_TEST_SUITE(ListScreensTest, ListScreens);

}  // namespace

// The other tests take their limit from timeout() and would follow a changed constant, so only
// these literals pin the values.
TYPED_TEST(ListScreensTest, TimeoutsArePerKind) {
    EXPECT_EQ(Table::kRefreshTimeout, 10.0);
    EXPECT_EQ(Grid::kRefreshTimeout, 20.0);
}

TYPED_TEST(ListScreensTest, UnansweredPullEndsAfterTheTimeoutWithAToast) {
    auto& s = *this->screen;
    s.setIsEnableHeaderRefresh(true);
    TestDriver::settle();
    ASSERT_NE(this->header(), nullptr);
    EXPECT_EQ(this->header()->title(platform::RefreshHeader::State::Idle), this->L("square_refresh_header_pull_to_refresh"));
    EXPECT_EQ(this->header()->title(platform::RefreshHeader::State::Pulling),
              this->L("square_refresh_header_release_to_refresh"));
    EXPECT_EQ(this->header()->title(platform::RefreshHeader::State::Refreshing),
              this->L("square_refresh_header_refreshing"));
    ASSERT_TRUE(TestDriver::pullToRefresh(listOf(s)));
    // One pull must reach refreshAction() exactly once.
    ASSERT_EQ(s.requests, 1);
    ASSERT_TRUE(this->header()->isRefreshing());

    // Brackets the limit by a hundredth of a second: for the table 9.99 s is still refreshing and
    // 10.01 s is over, for the grid 19.99 s and 20.01 s.
    this->advance(this->timeout() - 0.01);
    EXPECT_TRUE(this->header()->isRefreshing());
    EXPECT_TRUE(this->toasts().empty());
    this->advance(0.02);
    EXPECT_FALSE(this->header()->isRefreshing());
    // Comparing the whole list also fails on a second toast or a different one.
    EXPECT_EQ(this->toasts(), std::vector<std::string>{this->L("app_net_overtime")});

    // A late answer only ends what has already ended.
    s.endRefresh();
    EXPECT_FALSE(this->header()->isRefreshing());
}

// Both requests are answered after 3 s, well inside even the table's 10 s. The last advance covers
// three full limits, 30 s or 60 s, so a timeout left running by either request would fire and show
// its toast.
TYPED_TEST(ListScreensTest, AnswerInTimeCancelsTheTimeout) {
    auto& s = *this->screen;
    s.setIsEnableHeaderRefresh(true);
    s.setIsEnableFooterLoadMore(true);
    TestDriver::settle();
    ASSERT_TRUE(TestDriver::pullToRefresh(listOf(s)));
    this->advance(3);
    s.endRefresh();
    EXPECT_FALSE(this->header()->isRefreshing());

    s.loadMoreAction();
    this->advance(3);
    s.endLoadMore(false);
    this->advance(this->timeout() * 3);
    EXPECT_TRUE(this->toasts().empty());
    EXPECT_FALSE(QuickNoteView::hasQueue());
}

TYPED_TEST(ListScreensTest, UnansweredLoadMoreEndsAfterTheTimeoutWithAToast) {
    auto& s = *this->screen;
    s.setIsEnableFooterLoadMore(true);
    ASSERT_NE(this->footer(), nullptr);
    this->footer()->beginLoading();
    ASSERT_EQ(s.requests, 1);
    this->advance(this->timeout() - 0.01);
    EXPECT_TRUE(this->footer()->isLoading());
    this->advance(0.02);
    // Idle and not NoMoreData, a state in which the footer would refuse to load again: after a
    // timeout the user can still retry.
    EXPECT_EQ(this->footer()->state(), platform::LoadMoreFooter::State::Idle);
    EXPECT_EQ(this->toasts(), std::vector<std::string>{this->L("app_net_overtime")});
}

TYPED_TEST(ListScreensTest, HeaderAndFooterAreInstalledOnceAndRemoved) {
    auto& s = *this->screen;
    s.setIsEnableHeaderRefresh(true);
    auto* first = this->header();
    s.setIsEnableHeaderRefresh(true);
    // The same pointer shows that enabling twice keeps the installed header and does not build
    // another.
    EXPECT_EQ(this->header(), first);
    EXPECT_TRUE(s.isEnableHeaderRefresh());
    s.setIsEnableHeaderRefresh(false);
    EXPECT_EQ(this->header(), nullptr);

    // The footer can end in its no-more-data state, after which it loads no more.
    s.setIsEnableFooterLoadMore(true);
    this->footer()->beginLoading();
    s.endLoadMore(true);
    EXPECT_EQ(this->footer()->state(), platform::LoadMoreFooter::State::NoMoreData);
    this->footer()->beginLoading();
    // Still the one request from the first beginLoading(). Nothing was pulled in this test, so the
    // shared counter holds footer loads only.
    EXPECT_EQ(s.requests, 1);
    s.setIsEnableFooterLoadMore(false);
    EXPECT_EQ(this->footer(), nullptr);
}

// This screen is never pushed; view() is what loads it, so the choice has to be remembered until
// the list exists.
TYPED_TEST(ListScreensTest, ChoicesMadeBeforeTheViewLoadsApplyToTheList) {
    auto early = std::make_shared<TypeParam>();
    early->setIsEnableHeaderRefresh(true);
    early->view();
    EXPECT_NE(listOf(*early).refreshHeader(), nullptr);
}

TYPED_TEST(ListScreensTest, ListFillsTheViewWhateverItsFrame) {
    auto& s = *this->screen;
    // The second frame starts at y = 64, which tells bounds from frame: a list that copied the
    // view's frame would sit 64 points too low inside it.
    for (platform::Rect r : {platform::Rect(0, 0, 320, 480), platform::Rect(0, 64, 414, 672)}) {
        s.view().setFrame(r);
        TestDriver::settle();
        EXPECT_EQ(listOf(s).frame(), s.view().bounds());
    }
}

namespace {

// A table with one row holding a text field, for the keyboard helpers.
class FormTable : public TableViewController {
public:
    int numberOfSections(platform::TableView&) override { return 1; }
    int numberOfRows(platform::TableView&, int) override { return 3; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath ip) override {
        auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "field");
        if (ip.row == 1) {
            // Only the middle of the three rows has a field. Cells are built anew on each call, so
            // the member holds the field of the latest row 1.
            field = std::make_shared<platform::TextField>(platform::Rect(10, 5, 200, 30));
            cell->contentView().addSubview(field);
        }
        return cell;
    }
    void didSelectRow(platform::TableView& t, platform::IndexPath ip) override {
        ++selections;
        TableViewController::didSelectRow(t, ip);
    }
    std::shared_ptr<platform::TextField> field;
    int selections = 0;
};

using TableKeyboardTest = ScreensFixture;

}  // namespace

// The offset is the keyboard height less the room under the focused row, cut to whole points and
// never below zero. With 200 points of room, a keyboard of 316 gives 116 and one of 180 gives 0.
TEST_F(TableKeyboardTest, FrameOffsetIsHowFarTheFocusedRowAndKeyboardReachBelowTheView) {
    installTabs();
    select(1);
    auto form = std::make_shared<FormTable>();
    push(1, form);
    EXPECT_EQ(form->getFrameOffset(216), 0);  // nothing focused
    // The field is made in cellForRow(), so it exists only once the table has asked for row 1.
    ASSERT_NE(form->field, nullptr);
    ASSERT_TRUE(form->field->becomeFirstResponder());

    auto* cell = TableViewController::getTableViewCellWithSubView(form->field.get());
    ASSERT_NE(cell, nullptr);
    // A cell's frame is in its superview's coordinates, so the conversion starts there; starting
    // from the cell would count its origin twice.
    platform::Rect inView = cell->superview()->convertRectTo(cell->frame(), &form->view());
    const double below = form->view().frame().height() - inView.maxY();  // room under the row
    EXPECT_EQ(form->getFrameOffset(below + 116), 116);
    EXPECT_EQ(form->getFrameOffset(below + 10.7), 10);  // whole points, fraction cut off
    EXPECT_EQ(form->getFrameOffset(below + 0.5), 0);    // less than one point
    EXPECT_EQ(form->getFrameOffset(below - 20), 0);

    form->hideKeyBoard();
    EXPECT_FALSE(form->field->isFirstResponder());
    // The search goes up from the given view: the table contains cells but stands in none.
    EXPECT_EQ(TableViewController::getTableViewCellWithSubView(form->tableView()), nullptr);
}

TEST_F(TableKeyboardTest, TapOutsideTheRowsHidesTheKeyboardAndRowsStillSelect) {
    installTabs();
    select(1);
    auto form = std::make_shared<FormTable>();
    push(1, form);
    form->setIsEnableTapHideKeyBoard(true);
    // Enabling twice must not add a second recognizer, which the count below checks.
    form->setIsEnableTapHideKeyBoard(true);
    std::size_t taps = 0;
    for (auto& g : form->tableView()->gestureRecognizers())
        if (dynamic_cast<platform::TapGestureRecognizer*>(g.get())) ++taps;
    EXPECT_EQ(taps, 1u);

    ASSERT_TRUE(form->field->becomeFirstResponder());
    // Below the last row: the table itself.
    platform::Rect last = form->tableView()->rectForRow({0, 2});
    // tapAt() takes a bare point, so it is first converted out of the table's own coordinates.
    platform::Point below = form->tableView()->convertPointTo({20, last.maxY() + 60}, nullptr);
    ASSERT_TRUE(TestDriver::tapAt(below));
    EXPECT_FALSE(form->field->isFirstResponder());

    // A tap on a row reaches the row: it is selected.
    ASSERT_TRUE(TestDriver::tap(*form->tableView()->cellForRow({0, 0})));
    EXPECT_EQ(form->selections, 1);

    form->setIsEnableTapHideKeyBoard(false);
    for (auto& g : form->tableView()->gestureRecognizers())
        EXPECT_EQ(dynamic_cast<platform::TapGestureRecognizer*>(g.get()), nullptr);
}
