/*
 * Builds and lays out one table row: a content view with optional labels and image, an accessory
 * at the right, a selection background behind and a hairline in front. Labels and image view are
 * created when first asked for, so calling such a getter changes the cell. Setters store state and
 * request layout, and layoutSubviews then places everything according to the style. The selected
 * and highlighted flags meet in ensureBackground, which attaches or detaches the selection
 * background.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

namespace {

// The chevron and check mark the phone draws as accessories.
class AccessoryGlyph : public View {
public:
    // The size set here is final, since the cell's layout only positions an accessory. With
    // interaction off, the glyph does not take touches meant for the row.
    explicit AccessoryGlyph(TableViewCellAccessory kind) : View(Rect(0, 0, kind == TableViewCellAccessory::Checkmark ? 14 : 8, 13)), kind_(kind) {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect&) override {
        Rect b = bounds();
        ctx.setLineWidth(2);
        ctx.setLineCap(LineCap::Round);
        ctx.setLineJoin(LineJoin::Round);
        ctx.beginPath();
        // The points stay 1 inside the bounds so that the 2 wide round stroke is not cut off. In
        // 14 by 13 the check mark runs (1, 6.5), (5.6, 12), (13, 1).
        if (kind_ == TableViewCellAccessory::Checkmark) {
            ctx.setStrokeColor(tintColor());
            ctx.moveTo({b.x() + 1, b.midY()});
            ctx.lineTo({b.x() + b.width() * 0.4, b.maxY() - 1});
            ctx.lineTo({b.maxX() - 1, b.y() + 1});
        } else {
            ctx.setStrokeColor(Color::rgb255(199, 199, 204));
            ctx.moveTo({b.x() + 1, b.y() + 1});
            ctx.lineTo({b.maxX() - 1, b.midY()});
            ctx.lineTo({b.x() + 1, b.maxY() - 1});
        }
        ctx.strokePath();
    }
    std::optional<std::uint64_t> drawingKey() const override {
        DrawingKey k;
        k.add(static_cast<int>(kind_));
        // The tint counts only for the check mark, as the chevron has a fixed grey. Whatever else
        // draw comes to depend on belongs in this key too.
        if (kind_ == TableViewCellAccessory::Checkmark) k.add(tintColor());
        return k.value();
    }

private:
    TableViewCellAccessory kind_;
};

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect(0, 0, 320, 44))) {
    setBackgroundColor(Color::whiteColor());
    contentView_->setOpaque(false);
    addSubview(contentView_);
    separator_ = std::make_shared<View>();
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
}

Label& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(style_ == TableViewCellStyle::Subtitle ? Font::systemFont(16) : Font::systemFont(17));
        contentView_->addSubview(textLabel_);
        // The new label has no frame until the next layout pass.
        setNeedsLayout();
    }
    return *textLabel_;
}

// The Default style has no detail label, so callers must expect null there; the other styles
// create it on the first call.
Label* TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailLabel_) {
        detailLabel_ = std::make_shared<Label>();
        detailLabel_->setFont(style_ == TableViewCellStyle::Subtitle ? Font::systemFont(12) : Font::systemFont(17));
        detailLabel_->setTextColor(style_ == TableViewCellStyle::Value1 ? Color::rgb255(142, 142, 147)
                                                                       : Color::blackColor());
        if (style_ == TableViewCellStyle::Value1) detailLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(detailLabel_);
        setNeedsLayout();
    }
    return detailLabel_.get();
}

ImageView& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return *imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessory a) {
    accessory_ = a;
    if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    builtInAccessory_.reset();
    if (a == TableViewCellAccessory::DisclosureIndicator || a == TableViewCellAccessory::Checkmark) {
        // The glyph is kept even while a custom accessory view replaces it, so that
        // setAccessoryView can bring it back. Accessory types other than these two get no glyph
        // and take no width.
        builtInAccessory_ = std::make_shared<AccessoryGlyph>(a);
        if (!accessoryView_) addSubview(builtInAccessory_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    // A custom view takes the place of the built-in glyph; passing null restores the glyph, if the
    // type has one.
    if (accessoryView_) {
        if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
        addSubview(accessoryView_);
    } else if (builtInAccessory_) {
        addSubview(builtInAccessory_);
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    ensureBackground();
    setNeedsLayout();
}

void TableViewCell::ensureBackground() {
    // The selected background shows over the normal one while selected or highlighted.
    std::shared_ptr<View> sel = selectedBackgroundView_;
    // A custom view wins over the default grey one, which is made once and then kept. With
    // selection style None and no custom view, sel stays null.
    if (!sel && selectionStyle != TableViewCellSelectionStyle::None) {
        if (!defaultSelectedBackground_) {
            defaultSelectedBackground_ = std::make_shared<View>();
            defaultSelectedBackground_->setBackgroundColor(Color::white(0.85, 1));
        }
        sel = defaultSelectedBackground_;
    }
    bool show = (selected_ || highlighted_) && selectionStyle != TableViewCellSelectionStyle::None;
    // Takes the grey view away once a custom view has replaced it or the style has become None.
    if (defaultSelectedBackground_ && defaultSelectedBackground_ != sel) defaultSelectedBackground_->removeFromSuperview();
    if (!sel) return;
    if (show && sel->superview() != this) {
        // Puts it above the normal background but below the content view, so the labels stay
        // readable.
        std::size_t index = backgroundView_ && backgroundView_->superview() == this ? 1 : 0;
        insertSubview(sel, index);
    } else if (!show && sel->superview() == this) {
        sel->removeFromSuperview();
    }
}

// The second argument is ignored: the change shows without animation.
void TableViewCell::setSelected(bool s, bool) {
    selected_ = s;
    ensureBackground();
    setNeedsLayout();
}

void TableViewCell::setHighlighted(bool h, bool) {
    highlighted_ = h;
    // Ending a touch on a selected cell keeps the label highlighted, because selected_ still
    // holds.
    if (textLabel_) textLabel_->setHighlighted(h || selected_);
    ensureBackground();
    setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
    // Selection must be cleared first, since setHighlighted reads selected_ for the label. Text,
    // image and accessory survive reuse, so whoever fills the cell has to set them each time.
    setSelected(false);
    setHighlighted(false);
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    // Detached backgrounds are passed over; ensureBackground's callers request layout, so they get
    // their frame once attached.
    for (auto& v : {selectedBackgroundView_, defaultSelectedBackground_})
        if (v && v->superview() == this) v->setFrame(b);
    View* accessory = accessoryView_ ? accessoryView_.get() : builtInAccessory_.get();
    double contentWidth = b.width();
    if (accessory) {
        Size s = accessory->bounds().size;
        // In a cell 320 wide, an 8 wide chevron sits at x = 297, the content view ends at 292 and,
        // without an image, the text gets 262.
        double x = b.width() - 15 - s.width;
        accessory->setFrame(Rect(x, (b.height() - s.height) / 2, s.width, s.height));
        contentWidth = x - 5;
    }
    contentView_->setFrame(Rect(0, 0, std::max(0.0, contentWidth), b.height()));
    double x = 15;
    // An image view without an image takes no room. A 30 wide image moves the text start from 15
    // to 60.
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        imageView_->setFrame(Rect(15, (b.height() - s.height) / 2, s.width, s.height));
        x = 15 + s.width + 15;
    }
    double w = std::max(0.0, contentWidth - x - 15);
    // Both lines are centred as one block: line heights of 20 and 15 in a 44 high cell start at
    // 4.5. While the detail text is empty, the title falls through to the last case and fills the
    // height.
    if (style_ == TableViewCellStyle::Subtitle && detailLabel_ && !detailLabel_->text().empty()) {
        double th = textLabel_ ? textLabel_->font().lineHeight() : 0;
        double dh = detailLabel_->font().lineHeight();
        double top = (b.height() - th - dh) / 2;
        if (textLabel_) textLabel_->setFrame(Rect(x, top, w, th));
        detailLabel_->setFrame(Rect(x, top + th, w, dh));
    } else if (style_ == TableViewCellStyle::Value1 && detailLabel_) {
        // The title keeps its font: it takes the width its text needs first, and the value
        // gives way in what is left (shrunk or truncated by its own label).
        const double gap = 8;
        // With w = 262, a title needing 200 and a value wanting 100, the value is cut to 54 and
        // starts at 223, leaving the title its 200.
        const double tw = textLabel_ ? std::min(textLabel_->sizeThatFits({0, 0}).width, w) : 0;
        const double dw = std::min(detailLabel_->sizeThatFits({0, 0}).width, std::max(0.0, w - tw - gap));
        detailLabel_->setFrame(Rect(x + w - dw, 0, dw, b.height()));
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, std::max(0.0, w - dw - gap), b.height()));
    } else if (style_ == TableViewCellStyle::Value2 && detailLabel_) {
        // The title column is fixed at 91 and the value starts at 97, so the values of different
        // rows line up.
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, 91, b.height()));
        detailLabel_->setFrame(Rect(x + 97, 0, std::max(0.0, w - 97), b.height()));
    } else if (textLabel_) {
        textLabel_->setFrame(Rect(x, 0, w, b.height()));
    }
    // The hairline along the bottom, inset like the phone's separators, over everything.
    separator_->setHidden(!showsSeparator);
    separator_->setBackgroundColor(separatorColor.value_or(Color::rgb255(200, 199, 204)));
    separator_->setFrame(Rect(b.x() + separatorInset.left, b.maxY() - 0.5,
                              std::max(0.0, b.width() - separatorInset.left - separatorInset.right), 0.5));
    // Accessories and backgrounds may have been added after the separator, so it is raised again
    // on every layout.
    bringSubviewToFront(separator_.get());
}

// Reads the member directly, because textLabel() would create a label in a cell that has none.
std::string TableViewCell::displayedText() const { return textLabel_ ? textLabel_->text() : std::string(); }

}  // namespace platform
