/*
 * Gives table cells a grouped-list look through two round background views, one for the normal and
 * one for the selected state. Formatting comes first: it insets the content, hands the same insets
 * to the backgrounds and sets colours and radius. The position calls then find those views on the
 * cell and tell them where the row stands in its section, so they change nothing while the cell
 * has no such views. The state lives in the cell and its backgrounds.
 */
#include "foundation/ui/UITableViewCellYYAdditions.h"

#include "foundation/ui/UIColorYYAdditions.h"
#include "foundation/ui/UIViewYYAdditions.h"
#include "foundation/ui/UIViewYYBackgournd.h"
#include "foundation/ui/YYCellRoundBackgroundView.h"
#include "platform/ui/TableViewCell.h"

namespace UITableViewCellYYAdditions {

void customAddRoundStyleBackgroundViewWithIsRoundStyle(platform::TableViewCell& cell, bool isRoundStyle,
                                                       platform::EdgeInsets insets, const platform::Color& border,
                                                       const platform::Color& fill, const platform::Color& fillHighlighted,
                                                       float radius) {
    cell.setBackgroundColor(platform::Color::clearColor());
    // The insets are a by-value copy, so widening them leaves the caller's own alone. With zero
    // insets and radius 8, left and right become -8, which pushes the background 8 points past
    // each side; top and bottom keep their values.
    if (!isRoundStyle) {
        // The rounded corners fall outside the cell's sides.
        insets.left -= radius;
        insets.right -= radius;
    }
    auto normal = std::make_shared<YYCellRoundBackgroundView>(platform::Rect(0, 0, 100, 100));
    normal->fillColor = fill;
    normal->borderColor = border;
    normal->insets = insets;
    normal->radius = radius;
    // The cell holds both views at once, so the selected look needs its own object. It gets the
    // same border, insets and radius as the normal one and differs in fill and style flag.
    auto selected = std::make_shared<YYCellRoundBackgroundView>(platform::Rect(0, 0, 100, 100));
    selected->fillColor = fillHighlighted;
    selected->borderColor = border;
    selected->isSelectedStyle = true;
    selected->insets = insets;
    selected->radius = radius;
    cell.setBackgroundView(normal);
    cell.setSelectedBackgroundView(selected);
}

namespace detail {

void changeRoundStyleBackgroundViewWithPosition(platform::TableViewCell& cell, int position,
                                                const platform::EdgeInsets& separatorInset, bool show) {
    for (auto* v : {cell.selectedBackgroundView().get(), cell.backgroundView().get()}) {
        // The cast also gives null when the cell has no such background view, so a missing view is
        // skipped just like one of another class.
        auto* bg = dynamic_cast<YYCellRoundBackgroundView*>(v);
        if (!bg) continue;
        bg->setPosition(position);
        bg->showTopAndBottomSepLine = show;
        bg->separatorInset = separatorInset;
    }
}

}  // namespace detail

void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath ip, int count,
                                                     const platform::EdgeInsets& separatorInset, bool show) {
    // The single-row test must come before the row 0 test, or a lone row would be taken for First.
    // With count 4, row 0 is First, rows 1 and 2 are Middle (below 3) and row 3 is Last.
    int position = count == 1 ? YYCellRoundBackgroundView::Only
                   : ip.row == 0 ? YYCellRoundBackgroundView::First
                   : ip.row < count - 1 ? YYCellRoundBackgroundView::Middle
                                        : YYCellRoundBackgroundView::Last;
    detail::changeRoundStyleBackgroundViewWithPosition(cell, position, separatorInset, show);
}

void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath ip, int count) {
    customChangeRoundStyleBackgroundViewAtIndexPath(cell, ip, count, platform::EdgeInsets{}, true);
}

void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath ip, int count,
                                                     const platform::EdgeInsets& separatorInset) {
    customChangeRoundStyleBackgroundViewAtIndexPath(cell, ip, count, separatorInset, true);
}

void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath ip, int count,
                                                     bool show) {
    customChangeRoundStyleBackgroundViewAtIndexPath(cell, ip, count, platform::EdgeInsets{}, show);
}

platform::EdgeInsets customAddRoundAutoPaddingWithIsRoundStyle(platform::TableViewCell& cell, bool isRoundStyle) {
    if (!isRoundStyle) return {};
    platform::EdgeInsets insets{0, 9, 0, 9};
    UIViewYYAdditions::addSubviewWhichIncludeAllSubviewsWithInsets(cell, insets);
    return insets;
}

void customFormatDefaultWithIsRoundStyle(platform::TableViewCell& cell, bool isRoundStyle) {
    // The padding runs first because its insets feed the background, so in round style content and
    // background both start 9 points in.
    platform::EdgeInsets insets = customAddRoundAutoPaddingWithIsRoundStyle(cell, isRoundStyle);
    customAddRoundStyleBackgroundViewWithIsRoundStyle(cell, isRoundStyle, insets,
                                                      UIColorYYAdditions::colorWithHexString("cacaca"),
                                                      UIColorYYAdditions::colorWithHexString("f7f7f7"),
                                                      UIColorYYAdditions::colorWithHexString("d9d9d9"), 8);
}

}  // namespace UITableViewCellYYAdditions
