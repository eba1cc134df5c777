#pragma once
#include <memory>

namespace platform {
class TableView;
class View;
}  // namespace platform

namespace UITableViewYYAdditions {

void cleanBackgroundViewAndBackgroundColor(platform::TableView& table);
// A grouped table gets a clear 1 x 1 header (footer), which avoids the grouped style's
// default gap; a plain table gets none.
void removeTableHeaderView(platform::TableView& table);
void removeTableFooterView(platform::TableView& table);

namespace detail {
// A new clear view of 1 x 1 points at the origin.
std::shared_ptr<platform::View> clearView();
}  // namespace detail

}  // namespace UITableViewYYAdditions
