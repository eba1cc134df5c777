// The one-column picker driven by a finger: drags that settle on a row, flicks that run on,
// taps on the rows in sight, and what the wheel shows around its middle row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "support/DragPath.h"

using namespace platform;
using testing_support::dragThrough;

namespace {

// Rows by title; every selection the picker reports, in order.
struct PickerSource : PickerViewDataSource, PickerViewDelegate {
    std::vector<std::string> titles;
    std::vector<int> reports;
    int numberOfComponents(PickerView&) override { return 1; }
    int numberOfRows(PickerView&, int) override { return static_cast<int>(titles.size()); }
    std::string titleForRow(PickerView&, int row, int) override { return titles.at(static_cast<std::size_t>(row)); }
    void didSelectRow(PickerView&, int row, int component) override {
        EXPECT_EQ(component, 0);
        reports.push_back(row);
    }
};

constexpr double kPickerTop = 200;
constexpr double kWheelHeight = 216;
constexpr double kRow = PickerView::kRowHeight;

// The darkest pixel (sum of its channels) and how many pixel rows hold ink, in a band of a
// picture's pixel rows.
struct Ink {
    int darkest = 765;
    int rows = 0;
};
Ink inkInBand(const Image& img, int y0, int y1) {
    Ink out;
    for (int y = std::max(0, y0); y < std::min(img.pixelHeight(), y1); ++y) {
        bool inked = false;
        for (int x = 0; x < img.pixelWidth(); ++x) {
            auto p = img.pixel(x, y);
            const int sum = p.r + p.g + p.b;
            out.darkest = std::min(out.darkest, sum);
            inked = inked || sum < 600;
        }
        out.rows += inked;
    }
    return out;
}

}  // namespace

class PickerViewTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        showWindow();
        window->setBackgroundColor(Color::whiteColor());
        picker = std::make_shared<PickerView>(Rect(0, kPickerTop, 375, kWheelHeight));
        picker->setAccessibilityIdentifier("picker.wheel");
        source = std::make_shared<PickerSource>();
        for (int i = 0; i < 12; ++i) source->titles.push_back("Option " + std::to_string(i));
        picker->dataSource = source;
        picker->delegate = source;
        picker->selectRow(3, 0);
        window->addSubview(picker);
        TestDriver::settle();
    }
    // The middle of the wheel on the screen, moved by a number of rows.
    static Point middle(double rows = 0) { return {187.5, kPickerTop + kWheelHeight / 2 + rows * kRow}; }
    // The wheel's offset when a row stands in the middle.
    static double restingOffset(int row) { return row * kRow - (kWheelHeight - kRow) / 2; }
    void rest() {
        advance(1);
        TestDriver::settle();
    }

    std::shared_ptr<PickerView> picker;
    std::shared_ptr<PickerSource> source;
};

TEST_F(PickerViewTest, ADragTurnsTheWheelAndItSettlesOnARow) {
    struct Case {
        const char* name;
        std::vector<Point> path;
        int steps;        // a leg
        double seconds;   // a leg
        int row;          // where the wheel rests
        bool runsOn;      // still moving when the finger lifts
    };
    // From row 3 of 12. Slow drags stop where they are let go; a flick runs on.
    const std::vector<Case> cases = {
        {"one row up, slowly", {middle(), middle(-1)}, 20, 2.0, 4, false},
        {"three rows down, slowly", {middle(), middle(3)}, 20, 2.0, 0, false},
        {"less than half a row", {middle(), middle(-0.4)}, 20, 2.0, 3, true},
        {"just over half a row", {middle(), middle(-0.6)}, 20, 2.0, 4, true},
        {"away and back to the start", {middle(), middle(-2.2), middle()}, 20, 2.0, 3, false},
        {"a flick runs on past the finger", {middle(), middle(-1.25)}, 5, 0.1, 7, true},
        {"a flick down", {middle(), middle(1.25)}, 5, 0.1, 0, true},
        {"past the last row", {middle(), middle(-12)}, 20, 2.0, 11, true},
        {"past the first row", {middle(), middle(6)}, 20, 2.0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker->selectRow(3, 0);
        source->reports.clear();
        dragThrough(c.path, c.steps, c.seconds);
        ScrollView* wheel = picker->wheel(0);
        ASSERT_TRUE(wheel);
        if (c.runsOn) {
            EXPECT_TRUE(wheel->isDecelerating());
            EXPECT_TRUE(source->reports.empty()) << "reported before it came to rest";
        }
        rest();
        EXPECT_FALSE(wheel->isDecelerating());
        EXPECT_DOUBLE_EQ(wheel->contentOffset().y, restingOffset(c.row));
        EXPECT_EQ(picker->selectedRow(0), c.row);
        EXPECT_EQ(TestDriver::text(*picker), "Option " + std::to_string(c.row));
        const std::vector<int> expected = c.row == 3 ? std::vector<int>{} : std::vector<int>{c.row};
        EXPECT_EQ(source->reports, expected);
    }
}

TEST_F(PickerViewTest, ATapOnARowInSightTurnsItToTheMiddle) {
    struct Case {
        const char* name;
        double y;  // in the wheel's points
        int row;   // from row 3
    };
    // Rows show closer together away from the middle (the drum turns them away).
    const std::vector<Case> cases = {
        {"the row above", kWheelHeight / 2 - kRow, 2},
        {"two rows below", kWheelHeight / 2 + 60, 5},
        {"three rows above", 26, 0},
        {"the middle row", kWheelHeight / 2 + 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picker->selectRow(3, 0);
        source->reports.clear();
        ASSERT_TRUE(TestDriver::tapAt({100, kPickerTop + c.y}));
        rest();
        EXPECT_DOUBLE_EQ(picker->wheel(0)->contentOffset().y, restingOffset(c.row));
        EXPECT_EQ(picker->selectedRow(0), c.row);
        const std::vector<int> expected = c.row == 3 ? std::vector<int>{} : std::vector<int>{c.row};
        EXPECT_EQ(source->reports, expected);
    }
    // Above the first row there is nothing to tap.
    picker->selectRow(1, 0);
    source->reports.clear();
    ASSERT_TRUE(TestDriver::tapAt({100, kPickerTop + 4}));
    rest();
    EXPECT_EQ(picker->selectedRow(0), 1);
    EXPECT_TRUE(source->reports.empty());
}

TEST_F(PickerViewTest, SelectingInCodeMovesTheWheelWithoutReporting) {
    picker->selectRow(6, 0, true);
    rest();
    EXPECT_DOUBLE_EQ(picker->wheel(0)->contentOffset().y, restingOffset(6));
    picker->selectRow(40, 0);
    EXPECT_EQ(picker->selectedRow(0), 11);
    EXPECT_TRUE(source->reports.empty());
    picker->pick(2, 0);
    EXPECT_EQ(source->reports, std::vector<int>{2});
    EXPECT_DOUBLE_EQ(picker->wheel(0)->contentOffset().y, restingOffset(2));
    // Fewer rows after a reload: the selection stays within them.
    picker->selectRow(5, 0);
    source->titles.resize(2);
    picker->reloadAllComponents();
    TestDriver::settle();
    EXPECT_EQ(picker->selectedRow(0), 1);
}

TEST_F(PickerViewTest, NoRowsOrNoDataSourceTakeTouchesQuietly) {
    source->titles.clear();
    picker->reloadAllComponents();
    TestDriver::settle();
    dragThrough({middle(), middle(-2)}, 5, 0.1);
    ASSERT_TRUE(TestDriver::tapAt(middle(-1)));
    rest();
    EXPECT_EQ(picker->selectedRow(0), 0);
    EXPECT_EQ(TestDriver::text(*picker), "");
    (void)Renderer::renderView(*picker, 1);

    source.reset();  // the picker holds its data source weakly
    picker->setNeedsLayout();
    TestDriver::settle();
    dragThrough({middle(), middle(-2)}, 5, 0.1);
    ASSERT_TRUE(TestDriver::tapAt(middle(1)));
    rest();
    EXPECT_EQ(picker->selectedRow(0), -1);
    EXPECT_EQ(picker->numberOfComponents(), 0);
    (void)Renderer::renderView(*picker, 1);
}

// The middle row in full, its neighbours above and below in sight, each fainter and flatter
// than the one nearer the middle.
TEST_F(PickerViewTest, NeighbouringRowsShowSmallerAndFainterAwayFromTheMiddle) {
    for (auto& t : source->titles) t = "1920x1080 30P";
    picker->showsSelectionIndicator = true;
    picker->setBackgroundColor(Color::whiteColor());
    picker->selectRow(5, 0);
    TestDriver::settle();
    const Image img = Renderer::renderView(*picker, 2);
    namespace fs = std::filesystem;
    const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
    const fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "platform_ui";
    fs::create_directories(dir);
    EXPECT_TRUE(Renderer::writePNG(img, (dir / "picker_wheel.png").string()));

    // Rows' bands in pixels: the middle one, then each neighbour where the drum shows it.
    const double mid = kWheelHeight / 2;
    auto band = [&](double centre, double half) {
        return inkInBand(img, static_cast<int>((centre - half) * 2), static_cast<int>((centre + half) * 2));
    };
    const Ink centre = band(mid, 12);
    const Ink above = band(mid - 31.5, 11), below = band(mid + 31.5, 11);
    const Ink twoAbove = band(mid - 60, 9), twoBelow = band(mid + 60, 9);
    EXPECT_LT(centre.darkest, 150);
    for (const Ink* i : {&above, &below, &twoAbove, &twoBelow}) EXPECT_GT(i->rows, 0) << "a neighbour in sight";
    EXPECT_LT(centre.darkest, above.darkest);
    EXPECT_LT(above.darkest, twoAbove.darkest);
    EXPECT_LT(below.darkest, twoBelow.darkest);
    EXPECT_GT(centre.rows, above.rows);
    EXPECT_GT(above.rows, twoAbove.rows);
    EXPECT_GT(below.rows, twoBelow.rows);
}
