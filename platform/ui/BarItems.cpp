/*
 * Builds bar button items and stores what navigation and tab bars show. The setters of navigation
 * and tab items store the new value and then call changed(), so a bar listening through onChange
 * reads the new state. They do not compare with the old value, so setting the same one notifies
 * again. Bar button items have no such callback.
 */
#include "platform/ui/BarItems.h"

#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title = std::move(title);
    item->action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(PicturePtr image, std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image = std::move(image);
    item->action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>();
    // Told apart by this flag, not by the width, so a space of width 0 is still a space.
    item->isFixedSpace = true;
    item->width = width;
    return item;
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    // The cast gives null for a missing view or one that is not a Control, and then only the flag
    // changes. The state is passed on at this moment only: a custom view assigned later does not
    // receive it.
    if (auto c = std::dynamic_pointer_cast<Control>(customView)) c->setEnabled(e);
}

BarButtonItem::Appearance& BarButtonItem::appearance() {
    // One object for the whole process, handed out by reference, so a change made through it is
    // seen by later readers but announced to nobody.
    static Appearance a;
    return a;
}

void NavigationItem::setTitle(std::string t) {
    title_ = std::move(t);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_.clear();
    // A null item leaves the list empty instead of holding a null, so leftBarButtonItem() then
    // answers null. Any other items on this side are dropped as well.
    if (item) left_.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    right_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_.clear();
    // Works as on the left: one item replaces the whole list, and null empties it.
    if (item) right_.push_back(std::move(item));
    changed();
}

void NavigationItem::setHidesBackButton(bool h) {
    hidesBack_ = h;
    changed();
}

// Fills the fields directly; no onChange can be set yet, so there is nobody to tell.
TabBarItem::TabBarItem(std::string title, PicturePtr image, PicturePtr selectedImage)
    : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

void TabBarItem::setTitle(std::string t) {
    title_ = std::move(t);
    changed();
}
void TabBarItem::setImage(PicturePtr p) {
    image_ = std::move(p);
    changed();
}
void TabBarItem::setSelectedImage(PicturePtr p) {
    selectedImage_ = std::move(p);
    changed();
}
void TabBarItem::setBadgeValue(std::optional<std::string> b) {
    // No value and an empty string stay distinct here, so the bar can tell them apart.
    badge_ = std::move(b);
    changed();
}
void TabBarItem::setTitlePositionAdjustment(Point p) {
    titleOffset_ = p;
    changed();
}
void TabBarItem::setImageInsets(EdgeInsets e) {
    imageInsets_ = e;
    changed();
}
void TabBarItem::setEnabled(bool e) {
    enabled_ = e;
    // Unlike a BarButtonItem, a tab item reports a change of its enabled flag.
    changed();
}

}  // namespace platform
