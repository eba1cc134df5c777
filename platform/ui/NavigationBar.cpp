/*
 * Turns the top item of a stack into buttons and a title, in two stages. New items, or a change
 * reported by the top one, set a dirty flag and ask for layout; the next layout pass rebuilds the
 * subviews, then places them from both edges inwards and gives the title the room left. Drawing is
 * separate: tint, picture and shadow line come from the bar's own values or else the shared
 * appearance.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>
#include <typeinfo>

#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

namespace platform {

// One shared instance, made on first use. It is plain data, so writing to it tells no bar: title
// font and colour are read when a bar next rebuilds, background values when it next draws.
NavigationBar::Appearance& NavigationBar::appearance() {
    static Appearance a;
    return a;
}

NavigationBar::NavigationBar(const Rect& frame) : View(frame), titleLabel_(std::make_shared<Label>()) {
    setAutoresizingMask(FlexibleWidth);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setAccessibilityIdentifier("navigation-title");
}

PicturePtr NavigationBar::backgroundImage() const {
    return backgroundImage_ ? *backgroundImage_ : appearance().backgroundImage;
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    // The old items let go of their callbacks before the new top gets one, so an item present in
    // both lists ends up in the right state.
    for (auto& i : items_)
        if (i) i->onChange = nullptr;
    items_ = std::move(items);
    // An item can outlive the bar, so its callback holds the bar weakly. Before a shared_ptr owns
    // the bar this pointer is empty, and the callback then does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    if (!items_.empty() && items_.back()) {
        items_.back()->onChange = [weak] {
            if (auto self = weak.lock()) {
                static_cast<NavigationBar*>(self.get())->dirty_ = true;
                self->setNeedsLayout();
            }
        };
    }
    dirty_ = true;
    setNeedsLayout();
}

std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item) {
    if (item->customView) return item->customView;
    auto b = std::make_shared<Button>(ButtonType::System);
    if (item->image) b->setImage(item->image);
    if (!item->title.empty()) b->setTitle(item->title);
    const auto& a = BarButtonItem::appearance();
    if (a.fontSize) b->titleLabel().setFont(a.bold ? Font::boldSystemFont(*a.fontSize) : Font::systemFont(*a.fontSize));
    if (item->tintColor) b->setTintColor(item->tintColor);
    else if (a.color) b->setTitleColor(*a.color);
    b->setEnabled(item->isEnabled());
    // Weak, so the button does not keep the item alive. The action is looked up at the tap, so one
    // replaced after the button was made is the one run.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction(TouchUpInside, [weak](Control&) {
        if (auto i = weak.lock())
            if (i->action) i->action();
    });
    b->sizeToFit();
    return b;
}

void NavigationBar::rebuild() {
    // A custom or title view may have been moved to another parent since; it is taken out only if
    // it is still here.
    for (auto& v : shown_)
        if (v->superview() == this) v->removeFromSuperview();
    shown_.clear();
    backButton_.reset();
    titleLabel_->removeFromSuperview();
    NavigationItem* top = topItem();
    if (!top) return;
    if (top->leftBarButtonItems().empty() && !top->hidesBackButton() && items_.size() > 1) {
        NavigationItem* prev = items_[items_.size() - 2].get();
        // With A below B, the text comes from A: its back item's title if it has such an item,
        // else its own title. If the result is empty, the localised word stands in.
        std::string title = prev->backBarButtonItem ? prev->backBarButtonItem->title : prev->title();
        if (title.empty()) title = Localization::string("ui_back");
        backButton_ = std::make_shared<Button>(ButtonType::System);
        backButton_->setTitle("\u2039 " + title);
        backButton_->titleLabel().setFont(Font::systemFont(17));
        backButton_->setAccessibilityIdentifier("navigation-back");
        backButton_->addAction(TouchUpInside, [this](Control&) {
            if (onBack) onBack();
        });
        backButton_->sizeToFit();
        // The order in shown_ is back button, left views, right views, with null and fixed-space
        // items left out. layoutSubviews walks the same lists with the same skips, so a change to
        // one must be made in the other, or its index picks the wrong view.
        shown_.push_back(backButton_);
        addSubview(backButton_);
    }
    for (auto& item : top->leftBarButtonItems()) {
        if (!item || item->isFixedSpace) continue;
        auto v = viewFor(item);
        shown_.push_back(v);
        addSubview(v);
    }
    for (auto& item : top->rightBarButtonItems()) {
        if (!item || item->isFixedSpace) continue;
        auto v = viewFor(item);
        shown_.push_back(v);
        addSubview(v);
    }
    if (top->titleView()) {
        shown_.push_back(top->titleView());
        addSubview(top->titleView());
    } else {
        titleLabel_->setText(top->title());
        titleLabel_->setFont(titleFont.value_or(appearance().titleFont.value_or(Font::boldSystemFont(17))));
        titleLabel_->setTextColor(titleColor.value_or(appearance().titleColor.value_or(Color::blackColor())));
        addSubview(titleLabel_);
    }
}

void NavigationBar::layoutSubviews() {
    // Cleared before the rebuild, so a change reported while rebuilding sets the flag again for
    // the next pass.
    if (dirty_) {
        dirty_ = false;
        rebuild();
    }
    NavigationItem* top = topItem();
    if (!top) return;
    double w = bounds().width(), h = bounds().height();
    double margin = w >= 414 ? 20 : 16;
    double left = margin;
    auto place = [&](View& v, double x) {
        Size s = v.frame().size;
        v.setFrame(Rect(x, (h - s.height) / 2, s.width, s.height));
    };
    if (backButton_) {
        place(*backButton_, 8);
        left = 8 + backButton_->frame().width() + 8;
    }
    std::size_t shownIndex = backButton_ ? 1 : 0;
    for (auto& item : top->leftBarButtonItems()) {
        if (!item) continue;
        if (item->isFixedSpace) {
            left += item->width;
            continue;
        }
        View& v = *shown_[shownIndex++];
        place(v, left);
        left += v.frame().width() + 8;
    }
    // Right items run from the outer edge inwards. At width 320 with a margin of 16, a first
    // button 40 wide sits at x 264, and the next one must end at 256.
    double right = w - margin;
    for (auto& item : top->rightBarButtonItems()) {
        if (!item) continue;
        if (item->isFixedSpace) {
            right -= item->width;
            continue;
        }
        View& v = *shown_[shownIndex++];
        right -= v.frame().width();
        place(v, right);
        right -= 8;
    }
    double leftEdge = left, rightEdge = right;
    if (top->titleView()) {
        View& t = *top->titleView();
        Size s = t.frame().size;
        // Centred on the bar unless the sides push it. At width 320 with edges 100 and 304, a view
        // 200 wide would centre at 60 but is held between 100 and 104, so it sits at 100. The
        // inner max keeps the upper limit from falling below the lower, which std::clamp requires.
        double x = std::clamp((w - s.width) / 2, leftEdge, std::max(leftEdge, rightEdge - s.width));
        t.setFrame(Rect(x, (h - s.height) / 2, s.width, s.height));
    } else {
        Size s = titleLabel_->sizeThatFits({0, 0});
        double maxW = std::max(0.0, rightEdge - leftEdge);
        double tw = std::min(s.width, maxW);
        double x = std::clamp((w - tw) / 2, leftEdge, std::max(leftEdge, rightEdge - tw));
        titleLabel_->setFrame(Rect(x, 0, tw, h));
    }
}

std::optional<Rect> NavigationBar::drawingExtent() const {
    double w = bounds().width(), h = bounds().height();
    std::optional<PicturePtr> shadow = shadowImage ? shadowImage : appearance().shadowImage;
    // An unset shadow means the default half-point line. One set to null draws no line, though the
    // extent still keeps that half point.
    double below = shadow && *shadow ? (*shadow)->size().height : 0.5;
    // The background reaches 20 points up behind the status bar; the shadow hangs below.
    return Rect(0, -20, w, h + 20 + std::max(0.5, below));
}

std::optional<std::uint64_t> NavigationBar::drawingKey() const {
    // A subclass may draw more than this key knows of: it gives its own key or none.
    if (typeid(*this) != typeid(NavigationBar)) return std::nullopt;
    DrawingKey k;
    k.add(barTintColor).add(appearance().barTintColor).add(translucent_);
    k.add(static_cast<const void*>(backgroundImage().get())).add(backgroundImage_.has_value());
    std::optional<PicturePtr> shadow = shadowImage ? shadowImage : appearance().shadowImage;
    // Unset and set to null both give a null pointer but draw differently, a default line against
    // none, so the flag goes into the key as well.
    k.add(shadow.has_value()).add(static_cast<const void*>(shadow ? shadow->get() : nullptr));
    return k.value();
}

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) {
    double w = bounds().width(), h = bounds().height();
    // The bar's background reaches behind the status bar above it.
    Rect full(0, -20, w, h + 20);
    std::optional<Color> tint = barTintColor ? barTintColor : appearance().barTintColor;
    auto img = backgroundImage();
    Color base = tint.value_or(img && !translucent_ ? Color::whiteColor() : Color::rgb255(247, 247, 247));
    if (translucent_) base.alpha *= 0.94;
    else base.alpha = 1;
    ctx.setFillColor(base);
    // A picture takes the tint's place on a translucent bar (a clear one leaves it see-through);
    // an opaque bar keeps its opaque backing under the picture.
    if (!img || !translucent_) ctx.fillRect(full);
    if (img) {
        // A tall picture, or a single stretched pixel, reaches behind the status bar too; a
        // bar-high one stands below it, the tint above.
        const bool coversStatusBar = img->size().height >= 64 || img->size().height <= 1;
        // Nothing has been filled yet on a translucent bar with a picture, so the strip above a
        // bar-high picture gets its tint here.
        if (!coversStatusBar && translucent_) ctx.fillRect(Rect(0, -20, w, 20));
        ctx.drawPicture(*img, coversStatusBar ? full : Rect(0, 0, w, h));
    }
    std::optional<PicturePtr> shadow = shadowImage ? shadowImage : appearance().shadowImage;
    if (!shadow) {
        ctx.setFillColor(Color::white(0, 0.3));
        ctx.fillRect(Rect(0, h, w, 0.5));
    } else if (*shadow && !(*shadow)->bitmap().isEmpty()) {
        ctx.drawPicture(**shadow, Rect(0, h, w, (*shadow)->size().height));
    }
}

std::string NavigationBar::displayedText() const {
    NavigationItem* top = topItem();
    return top ? top->title() : std::string();
}

}  // namespace platform
