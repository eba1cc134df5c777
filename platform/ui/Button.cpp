/*
 * Shows a button by resolving per-state tables into a label and an image view. Setters change a
 * table and call refresh(), as do changes of state and tint; refresh() picks the values for the
 * current state, hands them to the two subviews and asks for layout. layoutSubviews() then places
 * image and title side by side. The background image has no view of its own and is painted by
 * draw().
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <typeinfo>

#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

Button::Button(ButtonType type, const Rect& frame)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    // Needs both subviews to exist. The tables are still empty, so both parts start out hidden.
    refresh();
}

Button::~Button() = default;

namespace {
// Sets (or, with no value, clears) the value of a state in a per-state table.
template <class T, class V>
void setForState(std::map<unsigned, T>& m, unsigned state, V&& value, bool present) {
    // Erasing differs from storing an empty value: an erased state falls back to another entry in
    // lookup(), while a stored empty title shows as blank.
    if (present)
        m[state] = std::forward<V>(value);
    else
        m.erase(state);
}
}  // namespace

// Tries the exact combination of state bits, then Selected if that bit is set, then Normal. A
// selected and highlighted button with entries for Normal and Selected gets the Selected one; a
// highlighted one gets Normal. The pointer leads into the map and holds only until that entry is
// erased; null means nothing was found.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return &it->second;
    if (state & StateSelected) {
        it = m.find(StateSelected);
        if (it != m.end()) return &it->second;
    }
    it = m.find(StateNormal);
    return it != m.end() ? &it->second : nullptr;
}

void Button::setTitle(std::optional<std::string> t, unsigned state) {
    bool present = t.has_value();
    setForState(titles_, state, present ? std::move(*t) : std::string(), present);
    refresh();
}

std::optional<std::string> Button::title(unsigned state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string Button::titleForState(unsigned state) const {
    // An attributed title wins over a plain one even through the fallback: with an attributed
    // title for Normal and a plain one for Highlighted, the highlighted button still shows the
    // attributed text.
    if (auto a = lookup(attributedTitles_, state)) return a->string();
    auto t = lookup(titles_, state);
    return t ? *t : std::string();
}

void Button::setAttributedTitle(std::optional<AttributedString> t, unsigned state) {
    bool present = t.has_value();
    setForState(attributedTitles_, state, present ? std::move(*t) : AttributedString(), present);
    refresh();
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
    auto a = lookup(attributedTitles_, state);
    return a ? std::optional<AttributedString>(*a) : std::nullopt;
}

void Button::setTitleColor(std::optional<Color> c, unsigned state) {
    // The default colour only fills the argument; with no value, setForState() erases the entry
    // and ignores it.
    setForState(titleColors_, state, c.value_or(Color()), c.has_value());
    refresh();
}

Color Button::titleColorForState(unsigned state) const {
    // A colour from the table, even one found by fallback, comes before the built-in ones, so
    // setting one for Normal also ends the dimming of a disabled or highlighted system button.
    if (auto c = lookup(titleColors_, state)) return *c;
    if (type_ == ButtonType::System) {
        // Disabled is tested before highlighted, so a button in both states is grey rather than a
        // faint tint.
        if (state & StateDisabled) return Color::white(0.56, 1);
        Color tint = tintColor();
        return (state & StateHighlighted) ? tint.withAlpha(0.2) : tint;
    }
    return Color::whiteColor();
}

void Button::setImage(PicturePtr image, unsigned state) {
    // Read before the picture is moved into the table. A null picture removes the state's entry.
    bool present = static_cast<bool>(image);
    setForState(images_, state, std::move(image), present);
    refresh();
}

namespace {
// Looks at the exact state only, without the fallback of lookup(), so a caller can tell whether a
// state has its own picture.
PicturePtr ownPicture(const std::map<unsigned, PicturePtr>& m, unsigned state) {
    auto it = m.find(state);
    return it == m.end() ? nullptr : it->second;
}
}  // namespace

PicturePtr Button::image(unsigned state) const { return ownPicture(images_, state); }

PicturePtr Button::imageForState(unsigned state) const {
    auto p = lookup(images_, state);
    return p ? *p : nullptr;
}

void Button::setBackgroundImage(PicturePtr image, unsigned state) {
    bool present = static_cast<bool>(image);
    setForState(backgrounds_, state, std::move(image), present);
    refresh();
}

PicturePtr Button::backgroundImage(unsigned state) const { return ownPicture(backgrounds_, state); }

PicturePtr Button::backgroundImageForState(unsigned state) const {
    // Falls back as titles do, so a single background set for Normal serves the other states too.
    auto p = lookup(backgrounds_, state);
    return p ? *p : nullptr;
}

void Button::stateDidChange() { refresh(); }

// The one place where table values reach the subviews. A new per-state value has to be applied
// here, and its setter has to end in this call, or the button keeps showing the old one.
void Button::refresh() {
    unsigned s = state();
    if (auto a = lookup(attributedTitles_, s)) {
        titleLabel_->setAttributedText(*a);
    } else {
        auto t = lookup(titles_, s);
        titleLabel_->setText(t ? *t : std::string());
    }
    titleLabel_->setTextColor(titleColorForState(s));
    PicturePtr img = imageForState(s);
    // Only pictures left on Automatic become templates on a system button; one with an explicit
    // mode keeps it. The table entry is not replaced, just the local pointer.
    if (img && type_ == ButtonType::System && img->renderingMode() == Picture::RenderingMode::Automatic)
        img = img->withRenderingMode(Picture::RenderingMode::AlwaysTemplate);
    imageView_->setImage(img);
    // On a system button the image takes the title's colour, dimming included. A custom button
    // passes no tint of its own.
    imageView_->setTintColor(type_ == ButtonType::System ? std::optional<Color>(titleColorForState(s)) : std::nullopt);
    // Asks the label rather than the tables, so one test covers both the plain and the attributed
    // title.
    titleLabel_->setHidden(titleLabel_->text().empty());
    imageView_->setHidden(!img);
    setNeedsLayout();
}

Size Button::titleSize() const {
    if (titleLabel_->text().empty()) return {};
    return titleLabel_->sizeThatFits({0, 0});
}

// The proposed size is ignored. An image of 20 by 20, a title of 50 by 18 and content insets of 5
// on every side give 70 by 20, then 80 by 30.
Size Button::sizeThatFits(Size) const {
    Size ts = titleSize();
    PicturePtr img = currentImage();
    Size is = img ? img->size() : Size{};
    Size content{is.width + ts.width, std::max(is.height, ts.height)};
    // A button with nothing to show gets a fixed size, and the content insets are not added to it.
    if (content.width == 0 && content.height == 0 && !currentBackgroundImage()) {
        return type_ == ButtonType::System ? Size{30, 30} : Size{30, 34};
    }
    content.width += contentEdgeInsets.left + contentEdgeInsets.right;
    content.height += contentEdgeInsets.top + contentEdgeInsets.bottom;
    // Compared after the insets are added, since the background lies under them: it sets a minimum
    // size and is not enlarged by the insets.
    if (auto bg = currentBackgroundImage()) {
        content.width = std::max(content.width, bg->size().width);
        content.height = std::max(content.height, bg->size().height);
    }
    if (type_ == ButtonType::System && ts.width > 0) content.height = std::max(content.height, 30.0);
    return content;
}

void Button::layoutSubviews() {
    Rect b = bounds();
    Rect content(b.x() + contentEdgeInsets.left, b.y() + contentEdgeInsets.top,
                 b.width() - contentEdgeInsets.left - contentEdgeInsets.right,
                 b.height() - contentEdgeInsets.top - contentEdgeInsets.bottom);
    PicturePtr img = imageView_->image();
    Size is = img ? img->size() : Size{};
    // The inner max keeps the size from going negative when the insets are larger than the button.
    is.width = std::min(is.width, std::max(0.0, content.width()));
    is.height = std::min(is.height, std::max(0.0, content.height()));
    Size ts = titleSize();
    // The image takes its width first and the title gets the rest: in a content width of 100, an
    // image of 30 leaves 70 for a title that wants 90.
    ts.width = std::min(ts.width, std::max(0.0, content.width() - is.width));
    // A title taller than the button keeps its height, centred: its glyphs reach past a short
    // button's edges rather than lose their descenders.
    double total = is.width + ts.width;
    double x0 = content.x();
    switch (contentHorizontalAlignment) {
        case ContentHorizontalAlignment::Center:
        // Fill is placed like Center. With a content width of 100 and a total of 60, the row
        // starts 20 in; with Right it starts 40 in.
        case ContentHorizontalAlignment::Fill: x0 += (content.width() - total) / 2; break;
        case ContentHorizontalAlignment::Left: break;
        case ContentHorizontalAlignment::Right: x0 += content.width() - total; break;
    }
    // Edge insets shrink the part's rectangle; the part stays centred in what is left.
    auto shifted = [](Rect r, const EdgeInsets& e) {
        // Half the difference of opposite insets moves the part and its size stays: left 10 and
        // right 0 move it by 5 to the right, and equal insets do nothing.
        return Rect(r.x() + (e.left - e.right) / 2, r.y() + (e.top - e.bottom) / 2, r.width(), r.height());
    };
    Rect imageRect(x0, content.y() + (content.height() - is.height) / 2, is.width, is.height);
    Rect titleRect(x0 + is.width, content.y() + (content.height() - ts.height) / 2, ts.width, ts.height);
    imageView_->setFrame(shifted(imageRect, imageEdgeInsets));
    titleLabel_->setFrame(shifted(titleRect, titleEdgeInsets));
}

std::optional<std::uint64_t> Button::drawingKey() const {
    // A subclass may draw more than this key knows of: it gives its own key or none.
    if (typeid(*this) != typeid(Button)) return std::nullopt;
    // The background picture is the only thing draw() paints, so its address is enough; title and
    // image are drawn by their own views.
    return DrawingKey().add(static_cast<const void*>(currentBackgroundImage().get())).value();
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
    // Covers the full bounds; the content insets do not apply to it.
    if (auto bg = currentBackgroundImage()) ctx.drawPicture(*bg, bounds());
}

}  // namespace platform
