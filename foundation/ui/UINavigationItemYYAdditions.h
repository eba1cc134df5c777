#pragma once
#include <memory>

#include "platform/ui/BarItems.h"

namespace platform {
class View;
}

// A single bar item placed with a leading negative spacer, which pulls it towards the edge.
namespace UINavigationItemYYAdditions {

void customSetSingleRightItemWithCustomBarButtonItem(platform::NavigationItem& item,
                                                     std::shared_ptr<platform::BarButtonItem> barItem);
void customSetSingleLeftItemWithCustomBarButtonItem(platform::NavigationItem& item,
                                                    std::shared_ptr<platform::BarButtonItem> barItem);
// Wraps the view in a bar item, places it and answers the item.
std::shared_ptr<platform::BarButtonItem> customSetSingleRightItemWithCustomView(platform::NavigationItem& item,
                                                                                std::shared_ptr<platform::View> view);
std::shared_ptr<platform::BarButtonItem> customSetSingleLeftItemWithCustomView(platform::NavigationItem& item,
                                                                               std::shared_ptr<platform::View> view);

namespace detail {
// A fixed space of -8 points on the 736-point-high screen class, -3 points on the others.
std::shared_ptr<platform::BarButtonItem> navBarButtonItemNegativeSpaceDefault();
}  // namespace detail

}  // namespace UINavigationItemYYAdditions
