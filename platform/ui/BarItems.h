#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/Picture.h"

namespace platform {

class View;

// An item of a navigation bar: a custom view, a title or image with an action, or a fixed
// space (a negative width pulls the next item towards the edge).
class BarButtonItem {
public:
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withImage(PicturePtr image, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    std::string title;
    PicturePtr image;
    std::shared_ptr<View> customView;
    std::function<void()> action;
    std::optional<Color> tintColor;
    double width = 0;
    bool isFixedSpace = false;
    int tag = 0;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);  // also enables a custom view that is a control

    // The title attributes all items take unless they set their own (font, colour).
    struct Appearance {
        std::optional<double> fontSize;
        bool bold = false;
        std::optional<Color> color;
    };
    static Appearance& appearance();

private:
    bool enabled_ = true;
};

// What a navigation bar shows for a screen: title or title view, left and right items, and
// whether the back button shows.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h);
    std::shared_ptr<BarButtonItem> backBarButtonItem;

    // The bar showing this item is told of changes.
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
    bool hidesBack_ = false;
};

// An item of a tab bar: title, image and selected image, badge, and the offsets of title and
// image.
class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, PicturePtr image, PicturePtr selectedImage);

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const PicturePtr& image() const { return image_; }
    void setImage(PicturePtr p);
    const PicturePtr& selectedImage() const { return selectedImage_; }
    void setSelectedImage(PicturePtr p);
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> b);
    Point titlePositionAdjustment() const { return titleOffset_; }
    void setTitlePositionAdjustment(Point p);
    EdgeInsets imageInsets() const { return imageInsets_; }
    void setImageInsets(EdgeInsets e);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    int tag = 0;

    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    std::string title_;
    PicturePtr image_, selectedImage_;
    std::optional<std::string> badge_;
    Point titleOffset_;
    EdgeInsets imageInsets_;
    bool enabled_ = true;
};

}  // namespace platform
