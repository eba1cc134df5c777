/*
 * Checks the helper functions that extend views, cells, labels, fields, bars and buttons. Each
 * test builds a few small objects, calls the helpers and compares the frames, layers, subviews or
 * texts they leave behind with worked-out numbers. Most objects never enter the window; the text
 * field does, because it is typed into. Several tests are chains, in which a step starts from the
 * state the one before it left, so their lines cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include "UIKitFixture.h"
#include "foundation/JJScreenControl.h"
#include "foundation/ui/UIButtonYYAdditions.h"
#include "foundation/ui/UILabelYYAdditions.h"
#include "foundation/ui/UINavigationItemYYAdditions.h"
#include "foundation/ui/UITableViewCellYYAdditions.h"
#include "foundation/ui/UITableViewYYAdditions.h"
#include "foundation/ui/UITextFieldLimitLength.h"
#include "foundation/ui/UIViewAddition.h"
#include "foundation/ui/UIViewControllerYYAdditions.h"
#include "foundation/ui/UIViewFrame.h"
#include "foundation/ui/UIViewYYAdditions.h"
#include "foundation/ui/UIViewYYBackgournd.h"
#include "foundation/ui/UIViewYYSubViews.h"
#include "foundation/ui/YYCellRoundBackgroundView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"

using platform::EdgeInsets;
using platform::Rect;
using platform::View;

using ViewCategoriesTest = UIKitFixture;

// The label (tag 7) is a grandchild of the root, inside the box; the button (tag 8) is a direct
// child. That difference in depth is what separates the deep look-ups from the direct one at the
// end.
TEST_F(ViewCategoriesTest, TypedLookUpsAnswerOnlyTheAskedType) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto box = std::make_shared<View>();
    auto label = std::make_shared<platform::Label>();
    label->setTag(7);
    auto button = std::make_shared<platform::Button>();
    button->setTag(8);
    box->addSubview(label);
    root->addSubview(box);
    root->addSubview(button);
    // Found at any depth when the type matches.
    EXPECT_EQ(UIViewYYSubViews::subLabelWithTag(*root, 7), label.get());
    EXPECT_EQ(UIViewYYSubViews::subButtonWithTag(*root, 8), button.get());
    // A button is also a control, so asking for the base type finds it: the type has to fit, not
    // be identical.
    EXPECT_EQ(UIViewYYSubViews::subControlWithTag(*root, 8), button.get());
    // A view of another type under the tag gives nothing.
    EXPECT_EQ(UIViewYYSubViews::subButtonWithTag(*root, 7), nullptr);
    EXPECT_EQ(UIViewYYSubViews::subSwitchWithTag(*root, 8), nullptr);
    EXPECT_EQ(UIViewYYSubViews::subTableViewWithTag(*root, 7), nullptr);
    EXPECT_EQ(UIViewYYSubViews::subLabelWithTag(*root, 99), nullptr);
    // The direct-only look-up does not search deeper.
    EXPECT_EQ(UIViewAddition::subViewWithTag(*root, 7), nullptr);
    EXPECT_EQ(UIViewAddition::subViewWithTag(*root, 8), button.get());
}

// One frame goes through the whole chain. Setting the right edge to 100 moves x to 100 - 30 = 70
// and keeps the width; setting the bottom to 100 moves y to 100 - 40 = 60. Setting the width to 5
// keeps x, so the right edge becomes 75.
TEST_F(ViewCategoriesTest, FrameAccessorsAndBorders) {
    auto v = std::make_shared<View>(Rect(10, 20, 30, 40));
    UIViewFrame::setRight(*v, 100);
    EXPECT_EQ(v->frame(), Rect(70, 20, 30, 40));
    UIViewFrame::setBottom(*v, 100);
    EXPECT_EQ(UIViewFrame::top(*v), 60);
    UIViewFrame::setWidth(*v, 5);
    EXPECT_EQ(UIViewFrame::right(*v), 75);
    auto other = std::make_shared<View>(Rect(0, 0, 50, 10));
    UIViewYYAdditions::rightByView(*v, *other, 4);
    // The other view ends at x = 50, and the gap of 4 puts this one at 54.
    EXPECT_EQ(UIViewFrame::left(*v), 54);
    // With no colour and no width this call only rounds the corners and leaves clipping off,
    // whereas setRadius() below turns clipping on as well.
    UIViewYYAdditions::addBorderWithColor(*v, std::nullopt, 0, 5);
    EXPECT_EQ(v->layer().cornerRadius(), 5);
    EXPECT_FALSE(v->clipsToBounds());
    UIViewAddition::setRadius(*v, 3);
    EXPECT_TRUE(v->clipsToBounds());
    EXPECT_EQ(UIViewAddition::radius(*v), 3);
}

TEST_F(ViewCategoriesTest, HairLineOnlyAtTheBottom) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 40));
    UIViewYYAdditions::addLine1PXWithColor(*v, platform::Color::redColor(), 2, false, false, true, false);
    ASSERT_EQ(v->subviews().size(), 1u);
    View& container = *v->subviews()[0];
    EXPECT_TRUE(container.clipsToBounds());
    EXPECT_FALSE(container.isUserInteractionEnabled());
    // d = 7: the inner box reaches 7 points past the top, left and right edges.
    EXPECT_EQ(container.subviews()[0]->frame(), Rect(-7, -7, 114, 47));
    // Half a point is one pixel on a screen of scale 2.
    EXPECT_EQ(container.subviews()[0]->layer().borderWidth(), 0.5);
}

TEST_F(ViewCategoriesTest, WrapperMovesTheContentOnceAndThenOnlyResizes) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 50));
    auto a = std::make_shared<View>(), b = std::make_shared<View>();
    v->addSubview(a);
    v->addSubview(b);
    UIViewYYAdditions::addSubviewWhichIncludeAllSubviewsWithInsets(*v, {1, 2, 3, 4});
    ASSERT_EQ(v->subviews().size(), 1u);
    View* wrapper = v->subviews()[0].get();
    EXPECT_EQ(wrapper->tag(), UIViewYYAdditions::kWrapperTag);
    // The insets are top 1, left 2, bottom 3, right 4: the origin is (2, 1), the width 100 - 2 - 4
    // = 94 and the height 50 - 1 - 3 = 46.
    EXPECT_EQ(wrapper->frame(), Rect(2, 1, 94, 46));
    EXPECT_EQ(wrapper->subviews().size(), 2u);
    UIViewYYAdditions::addSubviewWhichIncludeAllSubviewsWithInsetsZero(*v);
    ASSERT_EQ(v->subviews().size(), 1u);
    // The second call must reuse the wrapper. Another wrapper around the first would nest the
    // content one level deeper with each call.
    EXPECT_EQ(v->subviews()[0].get(), wrapper);
    EXPECT_EQ(wrapper->frame(), Rect(0, 0, 100, 50));
}

// The positions are 0 for the first row, 1 for a middle one, 2 for the last and 3 for a row that
// is alone. Four rows therefore give 0, 1, 1, 2, and a single row gives 3 and not 0 or 2.
TEST_F(ViewCategoriesTest, GroupedLookPositionsAndDefaultFormat) {
    struct Case {
        int count;
        std::vector<int> positions;
    };
    for (const auto& c : {Case{1, {3}}, Case{2, {0, 2}}, Case{4, {0, 1, 1, 2}}}) {
        for (int row = 0; row < c.count; ++row) {
            auto cell = std::make_shared<platform::TableViewCell>();
            // Formatting comes first: it installs the backgrounds whose position the next call
            // sets.
            UITableViewCellYYAdditions::customFormatDefaultWithIsRoundStyle(*cell, true);
            UITableViewCellYYAdditions::customChangeRoundStyleBackgroundViewAtIndexPath(*cell, {0, row}, c.count);
            auto* bg = dynamic_cast<YYCellRoundBackgroundView*>(cell->backgroundView().get());
            auto* sel = dynamic_cast<YYCellRoundBackgroundView*>(cell->selectedBackgroundView().get());
            // A failed assertion leaves the test here, before a null background could be
            // dereferenced.
            ASSERT_TRUE(bg && sel);
            EXPECT_EQ(bg->position(), c.positions[static_cast<std::size_t>(row)]);
            EXPECT_EQ(sel->position(), c.positions[static_cast<std::size_t>(row)]);
            EXPECT_EQ(UIViewYYBackgournd::positionFor(static_cast<unsigned>(row), static_cast<unsigned>(c.count)),
                      c.positions[static_cast<std::size_t>(row)]);
        }
    }
    // Round style wraps the content 9 points in; otherwise the radius moves the background out.
    auto round = std::make_shared<platform::TableViewCell>();
    round->textLabel().setText("x");
    UITableViewCellYYAdditions::customFormatDefaultWithIsRoundStyle(*round, true);
    auto* wrapper = round->contentView().subviews().back().get();
    EXPECT_EQ(wrapper->tag(), UIViewYYAdditions::kWrapperTag);
    EXPECT_EQ(wrapper->frame().x(), 9);
    // Nine points on each side make 18: a cell 320 wide would get a wrapper 302 wide.
    EXPECT_EQ(wrapper->frame().width(), round->bounds().width() - 18);
    auto plain = std::make_shared<platform::TableViewCell>();
    UITableViewCellYYAdditions::customFormatDefaultWithIsRoundStyle(*plain, false);
    auto* bg = dynamic_cast<YYCellRoundBackgroundView*>(plain->backgroundView().get());
    ASSERT_TRUE(bg);
    // The side insets are the radius negated, so the rounded corners lie beyond the cell's left
    // and right edges.
    EXPECT_EQ(bg->insets, (EdgeInsets{0, -8, 0, -8}));
    EXPECT_EQ(bg->radius, 8);
    auto* sel = dynamic_cast<YYCellRoundBackgroundView*>(plain->selectedBackgroundView().get());
    EXPECT_TRUE(sel->isSelectedStyle);
    EXPECT_EQ(sel->fillColor->r8(), 0xd9);
}

TEST_F(ViewCategoriesTest, LabelRangeColouring) {
    platform::Label label;
    label.setText("hello");
    // Ten characters are asked for from index 3, but "hello" has only five: the range is cut to
    // indices 3 and 4, and index 2 stays uncoloured.
    UILabelYYAdditions::textWithColor(label, platform::Color::redColor(), std::nullopt, 3, 10);
    ASSERT_TRUE(label.attributedText());
    EXPECT_FALSE(label.attributedText()->attributesAt(2).color);
    EXPECT_EQ(label.attributedText()->attributesAt(3).color, platform::Color::redColor());
    EXPECT_EQ(label.attributedText()->attributesAt(4).color, platform::Color::redColor());
    platform::Label other;
    other.setText("hello");
    // A start past the end of the text changes nothing, so no attributed text is created.
    UILabelYYAdditions::textWithColor(other, platform::Color::redColor(), std::nullopt, 6, 1);
    EXPECT_FALSE(other.attributedText());
    // The range is valid here, but with neither optional given there is nothing to apply.
    UILabelYYAdditions::textWithColor(other, std::nullopt, std::nullopt, 0, 1);
    EXPECT_FALSE(other.attributedText());
}

TEST_F(ViewCategoriesTest, TextFieldLengthLimitCutsTypedText) {
    auto field = std::make_shared<platform::TextField>(Rect(10, 100, 200, 30));
    window->addSubview(field);
    UITextFieldLimitLength::limitTextLength(*field, 4);
    ASSERT_TRUE(platform::TestDriver::type(*field, "abcde"));
    EXPECT_EQ(field->text(), "abcd");
    // A second limit replaces the first; characters of two UTF-16 units are never split.
    UITextFieldLimitLength::limitTextLength(*field, 5);
    // The emoji takes two UTF-16 units: 4 + 2 = 6 is over the limit of 5. It is refused whole,
    // although one unit was still free.
    platform::TestDriver::type("\xF0\x9F\x98\x80");
    EXPECT_EQ(field->text(), "abcd");
    platform::TestDriver::deleteBackward(2);
    // Two deletions leave "ab", so the emoji and the z now fit exactly: 2 + 2 + 1 = 5.
    platform::TestDriver::type("\xF0\x9F\x98\x80z");
    EXPECT_EQ(field->text(), "ab\xF0\x9F\x98\x80z");
}

TEST_F(ViewCategoriesTest, NavigationItemSpacerFollowsTheScreenClass) {
    struct Case {
        double w, h, spacer;
    };
    for (auto c : {Case{414, 736, -8}, Case{375, 667, -3}, Case{320, 480, -3}}) {
        // Also resets the shared screen control, without which later cases could still see the
        // first case's screen class.
        setScreen(c.w, c.h);
        platform::NavigationItem item;
        auto view = std::make_shared<View>(Rect(0, 0, 30, 30));
        auto barItem = UINavigationItemYYAdditions::customSetSingleLeftItemWithCustomView(item, view);
        ASSERT_EQ(item.leftBarButtonItems().size(), 2u);
        // The spacer has to come before the item: its negative width pulls the item towards the
        // screen's edge.
        EXPECT_TRUE(item.leftBarButtonItems()[0]->isFixedSpace);
        EXPECT_EQ(item.leftBarButtonItems()[0]->width, c.spacer);
        EXPECT_EQ(item.leftBarButtonItems()[1], barItem);
        EXPECT_EQ(barItem->customView, view);
    }
}

TEST_F(ViewCategoriesTest, TableHeaderRemovalAndButtonWidth) {
    platform::TableView grouped(Rect(0, 0, 100, 100), platform::TableViewStyle::Grouped);
    UITableViewYYAdditions::removeTableHeaderView(grouped);
    ASSERT_TRUE(grouped.tableHeaderView());
    // Removing the header of a grouped table leaves a view of 1 x 1 in its place, while the plain
    // table's footer below is really gone.
    EXPECT_EQ(grouped.tableHeaderView()->frame(), Rect(0, 0, 1, 1));
    platform::TableView plain(Rect(0, 0, 100, 100), platform::TableViewStyle::Plain);
    plain.setTableFooterView(std::make_shared<View>(Rect(0, 0, 10, 10)));
    UITableViewYYAdditions::removeTableFooterView(plain);
    EXPECT_FALSE(plain.tableFooterView());

    auto button = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(5, 6, 10, 30));
    button->setTitle("Connect");
    UIButtonYYAdditions::autoWidthWithTitleAndPaddingHorizontal(*button, 12);
    double text = platform::TextLayout::size("Connect", button->titleLabel().font()).width;
    // The padding counts on both sides, 12 + 12 = 24, plus the measured title. Comparing as floats
    // tolerates small rounding differences. Only the width may change, so the height and x are
    // checked as well.
    EXPECT_FLOAT_EQ(static_cast<float>(button->frame().width()), static_cast<float>(24 + text));
    EXPECT_EQ(button->frame().height(), 30);
    EXPECT_EQ(button->frame().x(), 5);
}

TEST_F(ViewCategoriesTest, TreeDescriptions) {
    auto root = std::make_shared<View>(Rect(0, 0, 10, 20));
    root->addSubview(std::make_shared<View>(Rect(1, 2, 3, 4)));
    // Each view gets a line of its own that starts with a newline, and a child's line is marked
    // with "|-". Only fragments are compared, which leaves the rest of the line free to vary.
    std::string d = UIViewYYAdditions::recursiveDescription(*root);
    EXPECT_EQ(d.front(), '\n');
    EXPECT_NE(d.find(", {{0, 0}, {10, 20}}"), std::string::npos);
    EXPECT_NE(d.find("\n|-<View"), std::string::npos);
    EXPECT_NE(d.find(", {{1, 2}, {3, 4}}"), std::string::npos);
    // The root controller passed in is the child that the description must list one level down.
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    std::string vc = UIViewControllerYYAdditions::recursiveDescription(*nav);
    EXPECT_NE(vc.find("<NavigationController"), std::string::npos);
    EXPECT_NE(vc.find("\n|-<ViewController"), std::string::npos);
}
