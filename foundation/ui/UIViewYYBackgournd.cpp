/*
 * Gives any view a round background that knows its place in a group. A view that is itself such a
 * background is set up directly; otherwise a new one is made, configured and then handed to the
 * view, so both cases share the same settings.
 */
#include "foundation/ui/UIViewYYBackgournd.h"

#include "foundation/ui/YYCellRoundBackgroundView.h"
#include "platform/ui/TableViewCell.h"

namespace UIViewYYBackgournd {

// With count 3, indexes 0, 1 and 2 give First, Middle and Last. Count should be at least 1, as
// count - 1 is unsigned and wraps at 0.
int positionFor(unsigned index, unsigned count) {
    if (count == 1) return YYCellRoundBackgroundView::Only;
    if (index == 0) return YYCellRoundBackgroundView::First;
    if (index < count - 1) return YYCellRoundBackgroundView::Middle;
    return YYCellRoundBackgroundView::Last;
}

void customAddRoundStyleBackgroundViewWithInsets(platform::View& v, const platform::EdgeInsets& insets,
                                                 const platform::Color& border, const platform::Color& fill,
                                                 bool ignoreSeparatorColor, float radius,
                                                 const platform::EdgeInsets& separatorInset, unsigned index,
                                                 unsigned count) {
    std::shared_ptr<YYCellRoundBackgroundView> created;
    auto* bg = dynamic_cast<YYCellRoundBackgroundView*>(&v);
    if (!bg) {
        created = std::make_shared<YYCellRoundBackgroundView>(v.bounds());
        created->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        bg = created.get();
    }
    bg->fillColor = fill;
    bg->borderColor = border;
    bg->insets = insets;
    bg->radius = radius;
    bg->ignoreSeparatorColor = ignoreSeparatorColor;
    bg->separatorInset = separatorInset;
    bg->setPosition(positionFor(index, count));
    // From here only a new background is left to place: a cell takes it as its background view,
    // any other view gets it at index 0, behind its other sub-views.
    if (!created) return;
    if (auto* cell = dynamic_cast<platform::TableViewCell*>(&v))
        cell->setBackgroundView(created);
    else
        v.insertSubview(created, 0);
}

}  // namespace UIViewYYBackgournd
