#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

namespace platform {

// The bar of tabs at the bottom of a tab-bar controller, 49 points high: one button per
// item, the selected one in the tint colour (pictures drawn in their own colours when they
// ask for it), badges, a hairline along the top.
class TabBar : public View {
public:
    static constexpr double Height = 49;

    struct Appearance {
        std::optional<PicturePtr> shadowImage;  // an empty picture: no line
        PicturePtr backgroundImage;
        std::optional<Color> tintColor;
        std::optional<Color> barTintColor;
    };
    static Appearance& appearance();

    explicit TabBar(const Rect& frame = {});

    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t) { translucent_ = t; }
    PicturePtr backgroundImage;
    std::optional<PicturePtr> shadowImage;
    std::optional<Color> barTintColor;
    std::optional<Color> unselectedItemTintColor;
    // The user tapped the button of an item.
    std::function<void(int)> onTap;

    // The button of an item (tests find tabs through it).
    View* buttonAt(int index) const;

    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    // The hairline stands just above the bar.
    bool clipsDrawingToBounds() const override { return false; }
    std::optional<Rect> drawingExtent() const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::optional<std::uint64_t> drawingKey() const override;

private:
    void rebuild();
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::vector<std::shared_ptr<View>> buttons_;
    int selected_ = -1;
    bool translucent_ = true;
};

}  // namespace platform
