#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/Font.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

namespace platform {

class Button;
class Label;

// The bar at the top of a navigation controller: 44 points high under the status bar, its
// background reaching up behind the status bar. Shows the top item's left items (or a back
// button), title and right items.
//
// Its background, as a phone's bar draws it: the appearance's values hold until the bar sets its
// own; a picture the bar sets (none included: setBackgroundImage(nullptr)) replaces the
// appearance's. A picture is drawn over the tint on an opaque (not translucent) bar, so a clear
// or partly clear picture shows the tint (white without one) through; a translucent bar with a
// clear picture is see-through.
class NavigationBar : public View {
public:
    static constexpr double Height = 44;

    // Values every bar takes unless it sets its own.
    struct Appearance {
        std::optional<Color> barTintColor;
        std::optional<Color> tintColor;
        PicturePtr backgroundImage;
        std::optional<PicturePtr> shadowImage;  // an empty picture: no line
        std::optional<Color> titleColor;
        std::optional<Font> titleFont;
    };
    static Appearance& appearance();

    explicit NavigationBar(const Rect& frame = {});

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t) { translucent_ = t; }
    std::optional<Color> barTintColor;
    // The picture drawn: the bar's own once set (null: none), else the appearance's.
    PicturePtr backgroundImage() const;
    void setBackgroundImage(PicturePtr p) { backgroundImage_ = std::move(p); }
    // Follows the appearance's picture again.
    void resetBackgroundImage() { backgroundImage_.reset(); }
    std::optional<PicturePtr> shadowImage;
    std::optional<Color> titleColor;
    std::optional<Font> titleFont;

    // The items of the stack, the top one shown.
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    // Run by the back button.
    std::function<void()> onBack;

    // The views showing the top item, for tests: the title label, the back button.
    Label* titleLabel() const { return titleLabel_.get(); }
    Button* backButton() const { return backButton_.get(); }

    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    // The background reaches up behind the status bar.
    bool clipsDrawingToBounds() const override { return false; }
    std::optional<Rect> drawingExtent() const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::optional<std::uint64_t> drawingKey() const override;
    std::string displayedText() const override;

private:
    std::shared_ptr<View> viewFor(const std::shared_ptr<BarButtonItem>& item);
    void rebuild();

    bool translucent_ = true;
    std::optional<PicturePtr> backgroundImage_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::vector<std::shared_ptr<View>> shown_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    bool dirty_ = true;
};

}  // namespace platform
