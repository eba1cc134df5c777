/*
 * Shows block alerts and action sheets in the fixture's main window, taps their buttons by title
 * and checks which block ran, with which number, and that the view has left the window. The blocks
 * write into a local record that is new for each tap, so one tap can be told from two. The tables
 * pair each set of titles with the button indexes it must give. A dismissal from code is checked
 * apart from a tap, because it must run no block.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UIKitFixture.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/UIAlertViewAddition.h"
#include "platform/Bundle.h"
#include "platform/ui/TestDriver.h"

using platform::TestDriver;

namespace {

// Compares addresses among the direct subviews and does not search deeper, so an alert placed
// inside another view would not be found. The pointer is not followed.
bool inMainWindow(const platform::Window& w, const platform::View* v) {
    const auto& subs = w.subviews();
    return std::any_of(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; });
}

// What the blocks of one alert or sheet reported.
struct Taps {
    // The list keeps the number handed over by each call, so a block that runs twice shows up as a
    // second element.
    int cancels = 0, destructives = 0;
    std::vector<int> others;
};

}  // namespace

using DDAlertViewTest = UIKitFixture;

// The number given to the block leaves the cancel button out. With a cancel title the buttons are
// Cancel 0, A 1 and B 2, and without one A is 0 and B is 1, yet tapping B reports 1 in both cases.
TEST_F(DDAlertViewTest, OtherBlockGetsThePlaceAmongTheOtherButtons) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::string tap;
        int expectCancels;
        std::vector<int> expectOthers;
    };
    std::vector<Case> cases = {
        {"Cancel", {"A", "B"}, "A", 0, {0}},
        {"Cancel", {"A", "B"}, "B", 0, {1}},
        {"Cancel", {"A", "B"}, "Cancel", 1, {}},
        {std::nullopt, {"A", "B"}, "A", 0, {0}},
        {std::nullopt, {"A", "B"}, "B", 0, {1}},
        {"Cancel", {}, "Cancel", 1, {}},
    };
    for (const auto& c : cases) {
        // The blocks hold this record by reference, so it is declared before the alert and
        // outlives it.
        Taps taps;
        auto alert = DDAlertView::alertViewWithTitle(
            "Title", "Message", [&] { taps.cancels++; }, c.cancel, [&](int i) { taps.others.push_back(i); }, c.others);
        EXPECT_EQ(alert->numberOfButtons(), static_cast<int>(c.others.size()) + (c.cancel ? 1 : 0));
        // An index of -1 stands for "no such button".
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel ? 0 : -1);
        alert->show();
        // A missed tap ends the test here, since the checks below would then say nothing about the
        // blocks. The dump shows what was on screen.
        ASSERT_TRUE(TestDriver::tapText(c.tap)) << c.tap << "\n" << TestDriver::dump();
        EXPECT_EQ(taps.cancels, c.expectCancels) << c.tap;
        EXPECT_EQ(taps.others, c.expectOthers) << c.tap;
        // Every alert leaves the window when it is dismissed.
        EXPECT_FALSE(inMainWindow(*window, alert.get()));
        EXPECT_FALSE(alert->isVisible());
    }
}

TEST_F(DDAlertViewTest, ShownAlertStandsInTheMainWindowEvenWhenAnotherWindowIsKey) {
    // The second window is kept in a variable so that it stays alive as the key window while the
    // alert is shown.
    auto other = std::make_shared<platform::Window>();
    other->makeKeyAndVisible();
    // The blocks may be null, and so may the list of other titles be empty.
    auto alert = DDAlertView::alertViewWithTitle("T", "M", nullptr, std::string("OK"), nullptr, {});
    alert->show();
    EXPECT_TRUE(inMainWindow(*window, alert.get()));
    EXPECT_TRUE(TestDriver::isVisible(*alert));
    // Closing it the way the base screen closes modal views runs no block and removes it.
    int ran = 0;
    // The block is set after the alert is shown and is a real one, so the zero below proves that
    // it was skipped and not that it was missing.
    alert->setCancelBlock([&] { ++ran; });
    // The cancel button's index is passed although nobody tapped it. The dismissal is not
    // animated, so the alert can be checked right away.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(inMainWindow(*window, alert.get()));
}

// The others come first, then the destructive button, then cancel, and a missing title closes the
// gap. With X, Y and both titles the indexes are 0, 1, 2 and 3; without the cancel title its index
// is -1 and the others keep theirs.
TEST_F(DDAlertViewTest, ActionSheetButtonsAndIndexMapping) {
    struct Case {
        std::vector<std::string> others;
        std::optional<std::string> destructive, cancel;
        std::vector<std::string> order;  // the buttons, by index
        int cancelIndex, destructiveIndex;
    };
    std::vector<Case> cases = {
        {{"X", "Y"}, "Delete", "Cancel", {"X", "Y", "Delete", "Cancel"}, 3, 2},
        {{}, "Delete", "Cancel", {"Delete", "Cancel"}, 1, 0},
        // Without a cancel or a destructive title no index stands for them.
        {{"X", "Y"}, "Delete", std::nullopt, {"X", "Y", "Delete"}, -1, 2},
        {{"X"}, std::nullopt, "Cancel", {"X", "Cancel"}, 1, -1},
        {{"X", "Y"}, std::nullopt, std::nullopt, {"X", "Y"}, -1, -1},
    };
    for (const auto& c : cases) {
        // This sheet is not shown and has no blocks; it serves to check the titles and indexes.
        auto sheet = DDActionSheet::actionSheetWithTitle("Sheet", nullptr, c.cancel, nullptr, c.destructive, nullptr,
                                                         c.others);
        ASSERT_EQ(sheet->numberOfButtons(), static_cast<int>(c.order.size()));
        for (int i = 0; i < sheet->numberOfButtons(); ++i) EXPECT_EQ(sheet->buttonTitle(i), c.order[static_cast<std::size_t>(i)]);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
        // Each button runs its own block: every tap is told exactly once, to the right block.
        for (const auto& title : c.order) {
            Taps taps;
            // A tap closes the sheet, so each title gets a new sheet and a new record.
            auto s = DDActionSheet::actionSheetWithTitle(
                "Sheet", [&] { taps.cancels++; }, c.cancel, [&] { taps.destructives++; }, c.destructive,
                [&](int i) { taps.others.push_back(i); }, c.others);
            s->showInView(*window);
            ASSERT_TRUE(TestDriver::tapText(title)) << title;
            // The optional title is tested before it is read, as some rows have no cancel or
            // destructive button.
            if (c.cancel && title == *c.cancel) {
                EXPECT_EQ(taps.cancels, 1);
            } else if (c.destructive && title == *c.destructive) {
                EXPECT_EQ(taps.destructives, 1);
            } else {
                // The place in the row's own list is the number the block must get. This works
                // because the titles within a row differ.
                auto pos = std::find(c.others.begin(), c.others.end(), title) - c.others.begin();
                EXPECT_EQ(taps.others, std::vector<int>{static_cast<int>(pos)});
            }
            // The branches above look at one block each; the sum also catches a tap that ran a
            // second block.
            EXPECT_EQ(taps.cancels + taps.destructives + static_cast<int>(taps.others.size()), 1) << title;
            EXPECT_FALSE(inMainWindow(*window, s.get()));
        }
    }
}

TEST_F(DDAlertViewTest, PlainAlertHasOneConfirmButton) {
    // The helper shows the alert itself, so there is no call to show() here.
    auto alert = UIAlertViewAddition::showAlertViewWithTitle("Title", "Body");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitle(0), platform::Localization::string("app_confirm"));
    // The button is found by its localization key, so the test does not depend on the language of
    // the text.
    EXPECT_TRUE(TestDriver::tapKey("app_confirm"));
    EXPECT_FALSE(alert->isVisible());
}
