/*
 * Builds one button per item and draws the bar's background and top line behind them. Setting
 * items discards the old buttons and wires new ones: a tap goes out through onTap, and an item's
 * change comes back as a layout request. A tap does not move the selection by itself; whoever
 * handles onTap calls setSelectedIndex. Settings missing on a bar fall back to the shared
 * appearance. What draw reads and what drawingKey hashes must stay in step.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>
#include <typeinfo>

#include "platform/ui/Control.h"
#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {

// One tab: the picture above its title, a badge at the picture's top right.
class TabButton : public Control {
public:
    TabButton(std::shared_ptr<TabBarItem> item, TabBar* bar) : item_(std::move(item)), bar_(bar) {}

    bool drawsContent() const override { return true; }
    std::string displayedText() const override { return item_->title(); }
    // Covers each item and bar property that draw() reads; a property newly used there must be
    // added here too. Pictures count by address, not by content.
    std::optional<std::uint64_t> drawingKey() const override {
        DrawingKey k;
        EdgeInsets ins = item_->imageInsets();
        Point off = item_->titlePositionAdjustment();
        k.add(isSelected()).add(bar_->tintColor()).add(bar_->unselectedItemTintColor);
        k.add(static_cast<const void*>(item_->image().get())).add(static_cast<const void*>(item_->selectedImage().get()));
        k.add(ins.top).add(ins.left).add(ins.bottom).add(ins.right).add(off.x).add(off.y);
        // The presence of a badge is added apart from its text, so an empty badge and no badge
        // give different input.
        k.add(std::string_view(item_->title())).add(item_->badgeValue().has_value());
        if (item_->badgeValue()) k.add(std::string_view(*item_->badgeValue()));
        return k.value();
    }

    void draw(GraphicsContext& ctx, const Rect&) override {
        Rect b = bounds();
        bool on = isSelected();
        Color tint = bar_->tintColor();
        Color off = bar_->unselectedItemTintColor.value_or(Color::rgb255(146, 146, 146));
        Color color = on ? tint : off;
        // A selected tab without a selected picture falls back to the normal one, which then
        // differs only by its tint.
        PicturePtr img = on && item_->selectedImage() ? item_->selectedImage() : item_->image();
        EdgeInsets ins = item_->imageInsets();
        if (img) {
            Size s = img->size();
            // Insets shift the picture by half their difference and never resize it: left 6 and
            // right 0 move it 3 points to the right.
            Rect r((b.width() - s.width) / 2 + (ins.left - ins.right) / 2, 7 + (ins.top - ins.bottom) / 2, s.width, s.height);
            // Above a title the picture's bottom may not pass 35: one 30 high starts at 7, would
            // end at 37, and is moved up by 2. Without a title it is centred in the height
            // instead, so 25 in 49 starts at 12.
            if (!item_->title().empty() && r.maxY() > 35) r = r.offsetBy(0, 35 - r.maxY());
            if (item_->title().empty()) r.origin.y = (b.height() - s.height) / 2 + (ins.top - ins.bottom) / 2;
            bool original = img->renderingMode() == Picture::RenderingMode::AlwaysOriginal;
            if (original) {
                ctx.drawPicture(*img, r);
            } else {
                PicturePtr t = img->withRenderingMode(Picture::RenderingMode::AlwaysTemplate);
                ctx.drawPicture(*t, r, 1.0, &color);
            }
            // The badge hangs on the picture's rectangle, so an item without a picture shows none.
            if (const auto& badge = item_->badgeValue()) {
                Font f = Font::systemFont(13);
                Size ts = TextLayout::size(*badge, f);
                // Text 6 wide would give 16 and is raised to 18, a circle with the radius of 9;
                // text 20 wide gives a pill of 30.
                double w = std::max(18.0, ts.width + 10);
                Rect br(r.maxX() - 6, r.y() - 4, w, 18);
                ctx.setFillColor(Color::rgb255(255, 59, 48));
                ctx.beginPath();
                ctx.addRoundedRect(br, 9);
                ctx.fillPath();
                TextStyle st;
                st.font = f;
                st.color = Color::whiteColor();
                st.alignment = TextAlignment::Center;
                ctx.drawText(*badge, st, br, true);
            }
        }
        if (!item_->title().empty()) {
            TextStyle st;
            st.font = Font::systemFont(10);
            st.color = color;
            st.alignment = TextAlignment::Center;
            Point off2 = item_->titlePositionAdjustment();
            double h = st.font.lineHeight();
            // The title's line box ends 3 points above the bottom edge, before the item's own
            // adjustment moves it.
            ctx.drawText(item_->title(), st, Rect(off2.x, b.height() - 3 - h + off2.y, b.width(), h), false);
        }
    }

    std::shared_ptr<TabBarItem> item_;
    TabBar* bar_;
};

}  // namespace

TabBar::Appearance& TabBar::appearance() {
    static Appearance a;
    return a;
}

TabBar::TabBar(const Rect& frame) : View(frame) {
    setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    // The tint is copied once, so changing the shared appearance later does not reach existing
    // bars. The pictures and the bar tint are looked up at each draw instead.
    if (auto t = appearance().tintColor) setTintColor(t);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    items_ = std::move(items);
    rebuild();
}

void TabBar::rebuild() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    std::weak_ptr<View> weak = weak_from_this();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto item = items_[i];
        auto button = std::make_shared<TabButton>(item, this);
        button->setAccessibilityIdentifier("tab-" + std::to_string(i));
        // selected_ outlives the buttons, so the same position is selected again after a rebuild.
        button->setSelected(static_cast<int>(i) == selected_);
        button->setEnabled(item->isEnabled());
        int index = static_cast<int>(i);
        // onTap is looked up at the moment of the tap, so it can be set or replaced after the
        // buttons are made. The captured index holds because a new item list makes new buttons.
        button->addAction(TouchUpInside, [this, index](Control&) {
            if (onTap) onTap(index);
        });
        // An item may outlive the bar, hence the weak reference. It is empty unless a shared_ptr
        // already owns the bar, and changes would then be ignored. An item has one onChange slot,
        // so the last bar given the item is the one that hears of changes.
        item->onChange = [weak] {
            if (auto self = weak.lock()) self->setNeedsLayout();
        };
        buttons_.push_back(button);
        // The buttons stay under views added to the bar (a badge picture, for one).
        insertSubview(button, i);
    }
    setNeedsLayout();
}

// The index is stored unchecked: -1, or one past the end, leaves no button selected.
void TabBar::setSelectedIndex(int i) {
    selected_ = i;
    for (std::size_t k = 0; k < buttons_.size(); ++k)
        static_cast<Control*>(buttons_[k].get())->setSelected(static_cast<int>(k) == i);
}

View* TabBar::buttonAt(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)].get();
}

void TabBar::layoutSubviews() {
    if (buttons_.empty()) return;
    double w = bounds().width() / static_cast<double>(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame(Rect(w * static_cast<double>(i), 0, w, bounds().height()));
        // An item's change only asks for layout, so this is where a new enabled state reaches its
        // button.
        static_cast<Control*>(buttons_[i].get())->setEnabled(items_[i]->isEnabled());
    }
}

std::optional<Rect> TabBar::drawingExtent() const {
    Rect b = bounds();
    // Three cases: unset here and in the appearance means the default hairline; a picture is drawn
    // above the bar; a set but null or empty picture means no line. A value set on the bar wins
    // even when it is null.
    std::optional<PicturePtr> shadow = shadowImage ? shadowImage : appearance().shadowImage;
    double above = std::max(0.5, shadow && *shadow ? (*shadow)->size().height : 0.5);
    // The area grows upwards to take in the line: a shadow 3 high over a 49-point bar gives y -3
    // and height 52.
    return Rect(0, -above, b.width(), b.height() + above);
}

std::optional<std::uint64_t> TabBar::drawingKey() const {
    // A subclass may draw more than this key knows of: it gives its own key or none.
    if (typeid(*this) != typeid(TabBar)) return std::nullopt;
    DrawingKey k;
    PicturePtr bg = backgroundImage ? backgroundImage : appearance().backgroundImage;
    k.add(static_cast<const void*>(bg.get())).add(barTintColor).add(appearance().barTintColor).add(translucent_);
    std::optional<PicturePtr> shadow = shadowImage ? shadowImage : appearance().shadowImage;
    k.add(shadow.has_value()).add(static_cast<const void*>(shadow ? shadow->get() : nullptr));
    return k.value();
}

void TabBar::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    PicturePtr bg = backgroundImage ? backgroundImage : appearance().backgroundImage;
    if (bg) {
        ctx.drawPicture(*bg, b);
    } else {
        Color base = barTintColor.value_or(appearance().barTintColor.value_or(Color::rgb255(247, 247, 247)));
        // Translucency affects only the plain fill; a background picture is drawn as it is.
        if (translucent_) base.alpha *= 0.94;
        ctx.setFillColor(base);
        ctx.fillRect(b);
    }
    std::optional<PicturePtr> shadow = shadowImage ? shadowImage : appearance().shadowImage;
    if (!shadow) {
        ctx.setFillColor(Color::white(0, 0.3));
        ctx.fillRect(Rect(0, -0.5, b.width(), 0.5));
    } else if (*shadow && !(*shadow)->bitmap().isEmpty()) {
        ctx.drawPicture(**shadow, Rect(0, -(*shadow)->size().height, b.width(), (*shadow)->size().height));
    }
}

}  // namespace platform
