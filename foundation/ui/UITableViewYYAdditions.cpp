/*
 * Strips a table of its background, header and footer. The header and footer calls choose by the
 * table's style: a grouped table is given a tiny clear view, any other style null.
 */
#include "foundation/ui/UITableViewYYAdditions.h"

#include "platform/ui/TableView.h"

namespace UITableViewYYAdditions {

namespace detail {
std::shared_ptr<platform::View> clearView() {
    auto v = std::make_shared<platform::View>(platform::Rect(0, 0, 1, 1));
    v->setBackgroundColor(platform::Color::clearColor());
    return v;
}
}  // namespace detail

void cleanBackgroundViewAndBackgroundColor(platform::TableView& table) {
    table.setBackgroundColor(platform::Color::clearColor());
    table.setBackgroundView(nullptr);
}

void removeTableHeaderView(platform::TableView& table) {
    // Each call makes a new clear view, so header and footer do not share one.
    table.setTableHeaderView(table.style() == platform::TableViewStyle::Grouped ? detail::clearView() : nullptr);
}

void removeTableFooterView(platform::TableView& table) {
    table.setTableFooterView(table.style() == platform::TableViewStyle::Grouped ? detail::clearView() : nullptr);
}

}  // namespace UITableViewYYAdditions
