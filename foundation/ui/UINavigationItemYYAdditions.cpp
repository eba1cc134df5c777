/*
 * Puts one item on a side of a navigation bar, together with a negative spacer. The view versions
 * wrap the view in a bar item and go through the item versions, so the spacer rule lives in one
 * place. The width is worked out on each call from the shared screen control.
 */
#include "foundation/ui/UINavigationItemYYAdditions.h"

#include "foundation/JJScreenControl.h"

namespace UINavigationItemYYAdditions {

namespace detail {
std::shared_ptr<platform::BarButtonItem> navBarButtonItemNegativeSpaceDefault() {
    return platform::BarButtonItem::fixedSpace(JJScreenControl::sharedJJScreenControl().isPhone6plus() ? -8 : -3);
}
}  // namespace detail

void customSetSingleRightItemWithCustomBarButtonItem(platform::NavigationItem& item,
                                                     std::shared_ptr<platform::BarButtonItem> barItem) {
    // The spacer comes first in the list, ahead of the item it is to shift.
    item.setRightBarButtonItems({detail::navBarButtonItemNegativeSpaceDefault(), std::move(barItem)});
}

void customSetSingleLeftItemWithCustomBarButtonItem(platform::NavigationItem& item,
                                                    std::shared_ptr<platform::BarButtonItem> barItem) {
    item.setLeftBarButtonItems({detail::navBarButtonItemNegativeSpaceDefault(), std::move(barItem)});
}

std::shared_ptr<platform::BarButtonItem> customSetSingleRightItemWithCustomView(platform::NavigationItem& item,
                                                                                std::shared_ptr<platform::View> view) {
    auto barItem = platform::BarButtonItem::withCustomView(std::move(view));
    // The pointer is copied, not moved, because it is also returned: the caller gets the same item
    // that the bar shows.
    customSetSingleRightItemWithCustomBarButtonItem(item, barItem);
    return barItem;
}

std::shared_ptr<platform::BarButtonItem> customSetSingleLeftItemWithCustomView(platform::NavigationItem& item,
                                                                               std::shared_ptr<platform::View> view) {
    auto barItem = platform::BarButtonItem::withCustomView(std::move(view));
    customSetSingleLeftItemWithCustomBarButtonItem(item, barItem);
    return barItem;
}

}  // namespace UINavigationItemYYAdditions
